// "Start Scan": the checks of the user's choices, in their order, then the scan with its
// progress and found-files list, then the photo page on its first page of thumbnails.

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <utility>

#include "picture/PhotoPage.h"
#include "rawdisk/DestinationCheck.h"
#include "rawdisk/OpenVolume.h"
#include "rawdisk/SharedVolume.h"
#include "scanner/CardReader.h"
#include "scanner/PhotoRecovery.h"
#include "scanner/ScanHardDisk.h"
#include "scanner/TempFolder.h"
#include "wizard/FaceHosts.h"
#include "wizard/FailureAdvice.h"
#include "wizard/ProgressTexts.h"
#include "wizard/WindowRelay.h"
#include "wizard/WizardLogic.h"

namespace {

const char* const kCannotWrite = "Cannot Write To Output Folder ,Please Select A Writeable Folder";
const char* const kNoDriveChosen = "Please Select A Memory Stick";
const char* const kDestinationOnCard =
    "You Cannot Use The Memory Stick As Recovered Folder, Please Select Another Drive";

// How much of the card could not be read, and which photos that spoiled, by the names of
// their check boxes.
std::string UnreadableCardMessage(int64_t sectors, bool cardStopped, const TRecoveredFiles& finds) {
  constexpr int kNamesShown = 20;
  std::string names;
  int damaged = 0;
  for (size_t index = 0; index < finds.size(); ++index) {
    if (finds[index].Damage != TFindDamage::UnreadableSectors) continue;
    if (++damaged > kNamesShown) continue;
    if (!names.empty()) names += ", ";
    names += "File" + std::to_string(index);
  }
  if (damaged > kNamesShown) names += ", and " + std::to_string(damaged - kNamesShown) + " more";
  std::string message =
      cardStopped ? "The card stopped responding during the scan: the rest of it could not be read. "
                  : "";
  message += sectors == 1 ? std::string("1 sector of the card could not be read. ")
                          : std::to_string(sectors) + " sectors of the card could not be read. ";
  message += damaged == 0 ? std::string("No photo found lies on them.")
                          : "These photos lie on them and are damaged: " + names + ".";
  return message;
}

// The system opens a card for reading only while nothing has it mounted: a desktop mounts
// a card as soon as it is put in.
bool IsBusy(const std::string& reason) {
  return reason.find(std::strerror(EBUSY)) != std::string::npos;
}

std::string MountedAdvice() {
  return "\n\nThe card is mounted, and the system opens only a card that is not: unmount the "
         "card first (in the file manager, unmount or eject it, leaving it in the reader), "
         "then press \"Start Scan\" again.";
}

// A reader without a card shows as a device of no bytes, or one that has no medium.
std::string NoCardMessage(const std::string& driveRoot) {
  return "There is no card in the reader " + driveRoot +
         ". Put the card into the reader, press \"Refresh\" and start the scan again.";
}

// Windows has no such error: its drive list holds only drives with a medium in them.
bool NoMedium([[maybe_unused]] const std::string& reason) {
#ifdef ENOMEDIUM
  return reason.find(std::strerror(ENOMEDIUM)) != std::string::npos;
#else
  return false;
#endif
}

bool LacksRights(const std::string& reason) {
  return reason.find(std::strerror(EACCES)) != std::string::npos ||
         reason.find(std::strerror(EPERM)) != std::string::npos;
}

// A desktop user is seldom allowed to read a card's device: the refusal says how to get in.
std::string AccessAdvice(const std::string& driveRoot) {
  return "\n\nTo read a card, your user must be a member of the \"disk\" group (sudo adduser "
         "$USER disk, then log out and in again). Or image the card first with dd (sudo dd "
         "if=" +
         driveRoot +
         " of=card.img, then sudo chown $USER card.img) and open the image with File, "
         "\"Open Disk Image...\".";
}

// Holds the window's input, but for the controls in `open`, while it lives.
class TInputHold {
 public:
  TInputHold(TWizardFace& face, const std::vector<TWizardControl>& open) : Face(face) {
    Face.HoldInput(open);
  }
  ~TInputHold() { Face.ReleaseInput(); }
  TInputHold(const TInputHold&) = delete;
  TInputHold& operator=(const TInputHold&) = delete;

 private:
  TWizardFace& Face;
};

// The scan that "Stop" stops, with "Stop" enabled, for as long as it runs, however it ends:
// one that fails must leave nothing that points at it.
class TRunningScan {
 public:
  TRunningScan(TScanHardDisk*& running, TScanHardDisk& scanner, TWizardFace& face)
      : Running(running), Face(face) {
    Running = &scanner;
    Face.SetEnabled(TWizardControl::btnStop, true);
  }
  ~TRunningScan() {
    Running = nullptr;
    Face.SetEnabled(TWizardControl::btnStop, false);
  }
  TRunningScan(const TRunningScan&) = delete;
  TRunningScan& operator=(const TRunningScan&) = delete;

 private:
  TScanHardDisk*& Running;
  TWizardFace& Face;
};

}  // namespace

// The write test comes first, even when no drive is chosen (an empty destination fails it),
// except that a destination on the chosen card is refused before anything is written there.
bool TWizardLogic::CheckScanChoices() {
  TakeTypedDrive();
  const std::string destination = Face.Text(TWizardControl::txtOutputFolder);
  const int chosen = Face.SelectedDriveItem();
  const bool driveChosen = chosen >= 0 && static_cast<size_t>(chosen) < DriveList.size();
  if (driveChosen && RefusedOnDrive(destination, DriveList[chosen])) return false;
  if (!ProveFolderWritable(destination)) {
    ShowErrorDialog(kCannotWrite);
    return false;
  }
  if (!driveChosen) {
    ShowErrorDialog(kNoDriveChosen);
    return false;
  }
  return true;
}

bool TWizardLogic::RefusedOnDrive(const std::string& destination, const std::string& drive) {
  if (!DestinationOnDrive(destination, drive, System.SystemTables)) return false;
  ShowErrorDialog(kDestinationOnCard);
  return true;
}

bool TWizardLogic::CheckDestination(const std::string& destination, const std::string& drive) {
  if (RefusedOnDrive(destination, drive)) return false;
  if (!ProveFolderWritable(destination)) {
    ShowErrorDialog(kCannotWrite);
    return false;
  }
  return true;
}

// Opening a card and reading its first window take seconds on a slow card: they run on a
// thread of their own while the window's messages run, so the window answers meanwhile.
// What `work` raises is raised here, on the window's thread.
void TWizardLogic::RunBesideTheWindow(const std::function<void()>& work) {
  std::future<void> done = std::async(std::launch::async, work);
  while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    Face.LetPendingMessagesRun();
  }
  done.get();
}

std::unique_ptr<TScanHardDisk> TWizardLogic::OpenScanner(const std::string& driveRoot,
                                                         TScanSettings settings) {
  std::unique_ptr<TScanHardDisk> scanner;
  RunBesideTheWindow([&] {
    if (!settings.Volume && System.OpenVolume) settings.Volume = System.OpenVolume(driveRoot);
    scanner = std::make_unique<TScanHardDisk>(driveRoot, *RelayedScanProgress, *RelayedFoundFiles,
                                              Relay->Pump(), std::move(settings));
  });
  return scanner;
}

// A card that cannot be read is refused with the first page back on show, so the user is
// never left on the progress page with no way back.
void TWizardLogic::RefuseCard(const std::string& message) {
  Face.ShowWizardPage(TWizardPage::tsSelectDrive);
  ShowErrorDialog(message);
}

// One the user lacks the rights to read is asked of the system, which may open it
// read-only with the user's consent.
std::unique_ptr<TScanHardDisk> TWizardLogic::CreateScanner(const std::string& driveRoot) {
  CardOpenedBySystem.reset();
  try {
    TScanSettings settings;
    settings.Tables = System.SystemTables;
    return OpenScanner(driveRoot, std::move(settings));
  } catch (const EDriveUnreadable& error) {
    if (NoMedium(error.what())) {
      RefuseCard(NoCardMessage(driveRoot));
    } else if (!LacksRights(error.what())) {
      RefuseCard(ReadFailureText(error.what()));
    } else {
      return CreateScannerThroughTheSystem(driveRoot, error.what());
    }
  } catch (const EDiruruzuzError& error) {
    RefuseCard(error.what());
  }
  return nullptr;
}

std::unique_ptr<TScanHardDisk> TWizardLogic::CreateScannerThroughTheSystem(
    const std::string& driveRoot, const std::string& denied) {
  std::string refusal = "the system offers no way to ask for access";
  if (System.OpenForBackup) CardOpenedBySystem = System.OpenForBackup(driveRoot, refusal);
  if (!CardOpenedBySystem) {
    RefuseCard(denied + ", and the system did not open it either (" + refusal + ")." +
               (IsBusy(refusal) ? MountedAdvice() : AccessAdvice(driveRoot)));
    return nullptr;
  }
  TScanSettings settings;
  settings.Tables = System.SystemTables;
  settings.Volume = std::make_unique<TSharedVolume>(CardOpenedBySystem);
  try {
    return OpenScanner(driveRoot, std::move(settings));
  } catch (const EDiruruzuzError& error) {
    RefuseCard(error.what());
  }
  return nullptr;
}

void TWizardLogic::TellTempFolderReplaced(const TScanHardDisk& scanner) {
  if (scanner.GetTempFolderPassedOver().empty()) return;
  Face.ShowMessage(TMessageKind::Error, "Temporary Folder",
                   "The temporary folder " + scanner.GetTempFolderPassedOver() +
                       " lies on the drive being scanned. The photos found are kept in " +
                       scanner.GetTempFolderPath() + " instead.");
}

void TWizardLogic::OpenScannedCardFor(const TRecoveredFiles& found, const std::string& driveRoot) {
  ScannedCard.reset();
  // The system's descriptor is kept only while a find needs it: the card cannot be mounted
  // while it is open.
  const std::shared_ptr<TVolumeAccess> opened = std::move(CardOpenedBySystem);
  for (const TRecoveredFile& find : found) {
    if (find.Stored) continue;
    // The same road to the card as the scan's: the descriptor the system handed it, or
    // the system's own road when it gives one.
    ScannedCard = std::make_shared<TCardReader>(driveRoot, [this, driveRoot, opened] {
      std::unique_ptr<TVolumeAccess> volume;
      if (opened) {
        volume = std::make_unique<TSharedVolume>(opened);
      } else if (System.OpenVolume) {
        volume = System.OpenVolume(driveRoot);
      }
      return volume ? std::move(volume) : OpenVolumeAccess(driveRoot);
    });
    return;
  }
}

// The first page's buttons stay off from "Start Scan" to the scan's end: a click on them
// meanwhile is visibly not taken.
class TWizardLogic::TScanUnderWay {
 public:
  explicit TScanUnderWay(TWizardLogic& logic) : Logic(logic) {
    Logic.Scanning = true;
    Logic.StopAsked = false;
    for (TWizardControl button : kFirstPageButtons) Logic.Face.SetEnabled(button, false);
  }
  ~TScanUnderWay() {
    Logic.Scanning = false;
    for (TWizardControl button : kFirstPageButtons) Logic.Face.SetEnabled(button, true);
  }
  TScanUnderWay(const TScanUnderWay&) = delete;
  TScanUnderWay& operator=(const TScanUnderWay&) = delete;

 private:
  static constexpr TWizardControl kFirstPageButtons[] = {
      TWizardControl::btnScan, TWizardControl::btnBrowse, TWizardControl::btnRefresh};
  TWizardLogic& Logic;
};

void TWizardLogic::btnScanClick() {
  Run([this] {
    // A click that came while the card was being opened, before the input was held.
    if (Scanning) return;
    if (!CheckScanChoices()) return;
    ScannedDrive = DriveList[Face.SelectedDriveItem()];
    // The page changes before the card is opened; a close or "Stop" from then on ends the
    // scan.
    const TScanUnderWay underWay(*this);
    ScanProgress->Opening();
    Face.SetEnabled(TWizardControl::btnStop, true);
    Face.ClearList(TWizardList::lvFoundFiles);
    Face.ShowWizardPage(TWizardPage::tsInProgress);
    std::unique_ptr<TScanHardDisk> scanner = CreateScanner(ScannedDrive);
    if (!scanner) return;
    if (Closing) {
      // Closed while the card was being opened: the program ends, holding nothing.
      RecoveredFilesLock.reset();
      return;
    }
    if (scanner->GetVolumeSize() == 0) {
      RefuseCard(NoCardMessage(ScannedDrive));
      return;
    }
    TellTempFolderReplaced(*scanner);
    Face.SetEnabled(TWizardControl::btnMainMenu, false);
    TRecoveredFiles found;
    bool finished = false;
    try {
      finished = RunScan(*scanner, found);
    } catch (...) {
      // A scan that failed (out of memory, a thread that could not start) is told by the
      // handler; the user may choose again and start another.
      CardOpenedBySystem.reset();
      Face.ShowWizardPage(TWizardPage::tsSelectDrive);
      throw;
    }
    if (!finished) {
      // The window is closed and the program ends: nothing more to show, nothing to hold.
      RecoveredFilesLock.reset();
      return;
    }
    RecoveredFilesLock = scanner->GetTempFolderLock();
    StoppedEarly.clear();
    if (StopAsked && ScanProgress->ReadBytes() < ScanProgress->VolumeSize()) {
      StoppedEarly = "The scan was stopped early, at " + ByteSizeText(ScanProgress->ReadBytes()) +
                     " of " + ByteSizeText(ScanProgress->VolumeSize()) + ".";
    }
    const int64_t unreadable = scanner->GetUnreadableSectors();
    const bool cardStopped = scanner->CardStoppedResponding();
    scanner.reset();
    OpenScannedCardFor(found, ScannedDrive);
    TakeScanResults(std::move(found));
    Face.ShowWizardPage(TWizardPage::tsShowPhotos);
    if (unreadable > 0)
      ShowErrorDialog(UnreadableCardMessage(unreadable, cardStopped, RecoveredFiles));
  });
}

// Only "Stop", the menu and the window's close box answer while the scan runs; what else
// the user clicked or typed meanwhile is dropped before the photo page shows.
bool TWizardLogic::RunScan(TScanHardDisk& scanner, TRecoveredFiles& found) {
  ScanProgress->Start(scanner.GetVolumeSize());
  const TRunningScan running(RunningScan, scanner, Face);
  if (Closing || StopAsked) scanner.RequestStop();
  const TInputHold hold(Face, {TWizardControl::btnStop});
  Relay->Run([&] { scanner.Scan(found); });
  return !Closing;
}

// "Stop" while the card is still being opened ends the scan as soon as it starts.
void TWizardLogic::btnStopClick() {
  Run([this] {
    if (!Scanning) return;
    StopAsked = true;
    if (RunningScan != nullptr) RunningScan->RequestStop();
    Face.SetEnabled(TWizardControl::btnStop, false);
  });
}

// A new scan opens on its first page with the slider at 0. The face never calls back for a
// range or position the logic sets, so no page is shown before its thumbnails exist.
void TWizardLogic::TakeScanResults(TRecoveredFiles found) {
  RecoveredFiles = std::move(found);
  Face.SetSliderRange(0, static_cast<int>(RecoveredFiles.size() / kPhotosPerPage));
  Face.SetSliderPosition(0);
  LastPage = 0;
  WheelTurned = 0;
  Thumbnails.clear();
  Thumbnails.reserve(RecoveredFiles.size());
  for (const TRecoveredFile& find : RecoveredFiles) {
    Thumbnails.push_back(LoadThumbnail(find));
  }
  ThumbnailPages().Reset(Thumbnails);
  ShowPage(0);
}
