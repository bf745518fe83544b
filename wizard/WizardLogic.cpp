// The wizard's page flow, its drive box, its menu commands, the error box through which
// every handler runs, and the folder and help commands.

#include "wizard/WizardLogic.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "rawdisk/DiruruzuzError.h"
#include "scanner/CardReader.h"
#include "scanner/ScanHardDisk.h"
#include "scanner/TempFolder.h"
#include "wizard/AboutBox.h"
#include "wizard/ApplicationErrorBox.h"
#include "wizard/FaceHosts.h"
#include "wizard/WindowRelay.h"

const char* const kApplicationTitle = "Diruruzuz";
const char* const kWindowCaption = "Diruruzuz v1.2";

namespace {

const char* const kDriveBoxStartText = "Please Select Memory Card";
const char* const kDriveBoxRefreshedText = "Please Select Memory Card To Scan";
const char* const kBrowseTitle = "Select Recovered Files Location";

std::string DriveItemCaption(const TDriveEntry& drive) {
  return drive.Description.empty() ? drive.Root : drive.Description;
}

}  // namespace

TWizardLogic::TWizardLogic(TWizardFace& face, TWizardSystem system)
    : Face(face),
      System(std::move(system)),
      ScanProgress(std::make_unique<TFaceScanProgress>(face)),
      FoundFiles(std::make_unique<TFaceFoundFilesList>(face)),
      RecoverProgress(
          std::make_unique<TFaceProgressBar>(face, TWizardProgressBar::pbRecoverProgress)),
      Recovering(std::make_unique<TFaceRecoveringList>(face)),
      Pump(std::make_unique<TFaceMessagePump>(face, MessageInterval)),
      Relay(std::make_unique<TWindowRelay>(face, *Pump, face.SystemLoopsHoldTheWindowsThread(),
                                           MessageInterval)),
      RelayedScanProgress(std::make_unique<TRelayedProgressBar>(*Relay, *ScanProgress)),
      RelayedFoundFiles(std::make_unique<TRelayedFoundFilesList>(*Relay, *FoundFiles)),
      RelayedRecoverProgress(std::make_unique<TRelayedProgressBar>(*Relay, *RecoverProgress)),
      RelayedRecovering(std::make_unique<TRelayedRecoveringList>(*Relay, *Recovering)) {
  SetUpPhotoBrowser();
}

TWizardLogic::~TWizardLogic() = default;

void TWizardLogic::Run(const std::function<void()>& body) {
  RunHandler(body, [this](const std::string& text) { ShowApplicationError(text); });
}

void TWizardLogic::ShowApplicationError(const std::string& text) {
  Face.ShowMessage(TMessageKind::Error, kApplicationTitle, text);
}

// The wizard's own refusals: a box with the caption "Error".
void TWizardLogic::ShowErrorDialog(const std::string& message) {
  Face.ShowMessage(TMessageKind::Error, "Error", message);
}

// The destination first: when there is none to offer, the drive box stays empty too, and
// "Refresh" fills it.
void TWizardLogic::FormCreate() {
  Run([this] {
    Face.SetEnabled(TWizardControl::btnMainMenu, false);
    Face.SetText(TWizardControl::cbDriveBox, kDriveBoxStartText);
    Face.SetText(TWizardControl::txtOutputFolder, DefaultDestination());
    AddDriveItems(System.ListDrives(), /*withIcons=*/true);
  });
}

// The box and DriveList always hold the same drives in the same order: the box's selected
// index is the index into DriveList that a scan reads.
void TWizardLogic::AddDriveItems(const TDriveEntries& drives, bool withIcons) {
  const std::string shownText = Face.Text(TWizardControl::cbDriveBox);
  for (const TDriveEntry& drive : drives) {
    DriveList.push_back(drive.Root);
    DriveCaptions.push_back(DriveItemCaption(drive));
    Face.AddDriveItem(DriveCaptions.back(), withIcons);
  }
  Face.SelectDriveItem(-1);
  Face.SetText(TWizardControl::cbDriveBox, shownText);
}

void TWizardLogic::btnRefreshClick() {
  Run([this] {
    Face.ClearDriveItems();
    Face.SetText(TWizardControl::cbDriveBox, kDriveBoxRefreshedText);
    // Emptied first, so that the box and the list stay in step when the drive list raises.
    DriveList.clear();
    DriveCaptions.clear();
    // The images the user opened are no drives that come and go: they stay listed.
    TDriveEntries images;
    for (const std::string& image : DiskImages) images.push_back({image, ""});
    AddDriveItems(System.ListDrives(), /*withIcons=*/false);
    AddDriveItems(images, /*withIcons=*/false);
  });
}

// Typing over a chosen drive's caption unchooses it, so that a scan never reads a drive that
// the box no longer shows.
void TWizardLogic::cbDriveBoxEdited(const std::string& typed) {
  Run([this, &typed] {
    const int chosen = Face.SelectedDriveItem();
    if (chosen < 0 || static_cast<size_t>(chosen) >= DriveCaptions.size()) return;
    if (DriveCaptions[chosen] == typed) return;
    Face.SelectDriveItem(-1);
    Face.SetText(TWizardControl::cbDriveBox, typed);
  });
}

void TWizardLogic::OpenDiskImage1Click() {
  Run([this] {
    const std::string image = Face.ChooseDiskImage();
    if (image.empty()) return;
    ChooseImage(image);
  });
}

// A path typed into the drive box, of a device or an image that exists, is taken as if it
// had been opened with File, "Open Disk Image...".
void TWizardLogic::TakeTypedDrive() {
  if (Face.SelectedDriveItem() >= 0) return;
  const std::string typed = Face.Text(TWizardControl::cbDriveBox);
  std::error_code unknown;
  if (typed.empty() || !std::filesystem::path(typed).is_absolute() ||
      !std::filesystem::exists(typed, unknown) || std::filesystem::is_directory(typed, unknown))
    return;
  ChooseImage(typed);
}

void TWizardLogic::ChooseImage(const std::string& image) {
  auto listed = std::find(DriveList.begin(), DriveList.end(), image);
  if (listed == DriveList.end()) {
    DiskImages.push_back(image);
    DriveList.push_back(image);
    DriveCaptions.push_back(image);
    Face.AddDriveItem(image, /*withIcon=*/false);
    listed = DriveList.end() - 1;
  }
  Face.SelectDriveItem(static_cast<int>(listed - DriveList.begin()));
}

// Both only show the first page: the scan's results, the ticks and both lists stay.
void TWizardLogic::btnRestartClick() {
  Run([this] { Face.ShowWizardPage(TWizardPage::tsSelectDrive); });
}

void TWizardLogic::btnMainMenuClick() {
  Run([this] { Face.ShowWizardPage(TWizardPage::tsSelectDrive); });
}

void TWizardLogic::Exit1Click() {
  Run([this] { Face.CloseWindow(); });
}

// A close during a scan ends the scan at its next step; the scan's handler then returns at
// once, and the program with it. The finds so far stay as temporary files. Nothing else is
// cleaned up on the way out.
void TWizardLogic::FormClose() {
  Run([this] {
    if (!Scanning) return;
    Closing = true;
    if (RunningScan != nullptr) RunningScan->RequestStop();
  });
}

std::string TWizardLogic::GetMyDocuments() const {
  const std::string folder = System.DocumentsFolder ? System.DocumentsFolder() : std::string();
  if (folder.empty()) throw EDiruruzuzError("Could not find MyDocuments folder location.");
  return folder;
}

// Many systems have no documents folder: a destination that does not exist would only
// have "Start Scan" refused before any card is chosen.
std::string TWizardLogic::DefaultDestination() const {
  const std::string documents = GetMyDocuments();
  std::error_code unknown;
  if (std::filesystem::is_directory(documents, unknown)) return documents;
  const std::string home = System.HomeFolder ? System.HomeFolder() : std::string();
  return home.empty() ? documents : home;
}

void TWizardLogic::btnBrowseClick() {
  Run([this] {
    const std::string folder = Face.ChooseFolder(kBrowseTitle, "", /*allowNewFolder=*/true);
    // Cancelled, or a choice outside the file system: the field keeps its text.
    if (!folder.empty()) Face.SetText(TWizardControl::txtOutputFolder, folder);
  });
}

// The installed copy in the user's browser; the copy inside the program, in a window of
// its own, when there is no installed copy or no browser takes it.
void TWizardLogic::DiruruzuzHelp1Click() {
  Run([this] {
    const std::string installed =
        System.InstalledHelpPage ? System.InstalledHelpPage() : std::string();
    if (!installed.empty()) {
      try {
        Face.OpenHelpPage(installed);
        return;
      } catch (const std::exception&) {
        // No browser could be started: the page is shown here instead.
      }
    }
    Face.ShowHelpWindow();
  });
}

void TWizardLogic::About1Click() {
  Run([this] { Face.ShowMessage(TMessageKind::Information, AboutCaption(), AboutText()); });
}
