// "Start Scan": the checks of the user's choices, in their order, then the scan with its
// progress and found-files list, then the photo page on its first page of thumbnails.

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QStringList>
#include <QTableWidget>

#include <cerrno>
#include <cstring>

#include "picture/PhotoPage.h"
#include "rawdisk/DestinationCheck.h"
#include "rawdisk/OpenVolume.h"
#include "scanner/PhotoRecovery.h"
#include "scanner/ScanHardDisk.h"
#include "scanner/TempFolder.h"
#include "ui_frmMain.h"
#include "wizard/InputGate.h"
#include "wizard/NativeText.h"
#include "wizard/frmMainWindow.h"

namespace {

const QString kCannotWrite =
    QStringLiteral("Cannot Write To Output Folder ,Please Select A Writeable Folder");
const QString kNoDriveChosen = QStringLiteral("Please Select A Memory Stick");
const QString kDestinationOnCard = QStringLiteral(
    "You Cannot Use The Memory Stick As Recovered Folder, Please Select Another Drive");

// How much of the card could not be read, and which photos that spoiled, by the names of
// their check boxes.
QString UnreadableCardMessage(int64_t sectors, bool cardStopped, const TRecoveredFiles& finds) {
  constexpr int kNamesShown = 20;
  QStringList names;
  int damaged = 0;
  for (size_t index = 0; index < finds.size(); ++index) {
    if (finds[index].Damage != TFindDamage::UnreadableSectors) continue;
    if (++damaged <= kNamesShown) names << QStringLiteral("File") + QString::number(index);
  }
  if (damaged > kNamesShown) names << QStringLiteral("and %1 more").arg(damaged - kNamesShown);
  QString message = cardStopped ? QStringLiteral(
                                      "The card stopped responding during the scan: "
                                      "the rest of it could not be read. ")
                                : QString();
  message += sectors == 1
                 ? QStringLiteral("1 sector of the card could not be read. ")
                 : QStringLiteral("%1 sectors of the card could not be read. ").arg(sectors);
  message +=
      damaged == 0
          ? QStringLiteral("No photo found lies on them.")
          : QStringLiteral("These photos lie on them and are damaged: %1.").arg(names.join(", "));
  return message;
}

bool LacksRights(const std::string& reason) {
  return reason.find(std::strerror(EACCES)) != std::string::npos ||
         reason.find(std::strerror(EPERM)) != std::string::npos;
}

// A desktop user is seldom allowed to read a card's device: the refusal says how to get in.
QString AccessAdvice(const std::string& driveRoot) {
  return QStringLiteral(
             "\n\nTo read a card, your user must be a member of the \"disk\" group (sudo adduser "
             "$USER disk, then log out and in again). Or image the card first with dd (sudo dd "
             "if=%1 of=card.img, then sudo chown $USER card.img) and open the image with File, "
             "\"Open Disk Image...\".")
      .arg(FromNative(driveRoot));
}

}  // namespace

void TfrmMain::ShowErrorDialog(const QString& message) {
  Services.ShowErrorMessage(this, QStringLiteral("Error"), message);
}

// The write test comes first, even when no drive is chosen (an empty destination fails it),
// except that a destination on the chosen card is refused before anything is written there.
bool TfrmMain::CheckScanChoices() {
  const std::string destination = ToNative(ui->txtOutputFolder->text());
  const int chosen = ui->cbDriveBox->currentIndex();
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

bool TfrmMain::RefusedOnDrive(const std::string& destination, const std::string& drive) {
  if (!DestinationOnDrive(destination, drive, Services.SystemTables)) return false;
  ShowErrorDialog(kDestinationOnCard);
  return true;
}

bool TfrmMain::CheckDestination(const std::string& destination, const std::string& drive) {
  if (RefusedOnDrive(destination, drive)) return false;
  if (!ProveFolderWritable(destination)) {
    ShowErrorDialog(kCannotWrite);
    return false;
  }
  return true;
}

// A card that cannot be read is refused here, before the page changes, so the user is
// never left on the progress page with no way back. One the user lacks the rights to read
// is asked of the system, which may open it read-only with the user's consent.
std::unique_ptr<TScanHardDisk> TfrmMain::CreateScanner(const std::string& driveRoot) {
  try {
    TScanSettings settings;
    settings.Tables = Services.SystemTables;
    if (Services.OpenVolume) settings.Volume = Services.OpenVolume(driveRoot);
    return std::make_unique<TScanHardDisk>(driveRoot, ScanProgress, FoundFiles, Pump,
                                           std::move(settings));
  } catch (const EDriveUnreadable& error) {
    if (!LacksRights(error.what())) {
      ShowErrorDialog(FromNative(error.what()));
      return nullptr;
    }
    return CreateScannerThroughTheSystem(driveRoot, error.what());
  } catch (const EDiruruzuzError& error) {
    ShowErrorDialog(FromNative(error.what()));
  }
  return nullptr;
}

std::unique_ptr<TScanHardDisk> TfrmMain::CreateScannerThroughTheSystem(const std::string& driveRoot,
                                                                       const std::string& denied) {
  std::string refusal = "the system offers no way to ask for access";
  TScanSettings settings;
  settings.Tables = Services.SystemTables;
  if (Services.OpenForBackup) settings.Volume = Services.OpenForBackup(driveRoot, refusal);
  if (!settings.Volume) {
    ShowErrorDialog(FromNative(denied) +
                    QStringLiteral(", and the system did not open it either (") +
                    FromNative(refusal) + QStringLiteral(").") + AccessAdvice(driveRoot));
    return nullptr;
  }
  try {
    return std::make_unique<TScanHardDisk>(driveRoot, ScanProgress, FoundFiles, Pump,
                                           std::move(settings));
  } catch (const EDiruruzuzError& error) {
    ShowErrorDialog(FromNative(error.what()));
  }
  return nullptr;
}

void TfrmMain::TellTempFolderReplaced(const TScanHardDisk& scanner) {
  if (scanner.GetTempFolderPassedOver().empty()) return;
  Services.ShowErrorMessage(
      this, QStringLiteral("Temporary Folder"),
      QStringLiteral("The temporary folder %1 lies on the drive being scanned. The photos found "
                     "are kept in %2 instead.")
          .arg(FromNative(scanner.GetTempFolderPassedOver()),
               FromNative(scanner.GetTempFolderPath())));
}

void TfrmMain::OpenScannedCardFor(const TRecoveredFiles& found, const std::string& driveRoot) {
  ScannedCard.reset();
  for (const TRecoveredFile& find : found) {
    if (find.Stored) continue;
    // The same road to the card as the scan's: the services' when they give one.
    ScannedCard = std::make_shared<TCardReader>(driveRoot, [this, driveRoot] {
      std::unique_ptr<TVolumeAccess> volume;
      if (Services.OpenVolume) volume = Services.OpenVolume(driveRoot);
      return volume ? std::move(volume) : OpenVolumeAccess(driveRoot);
    });
    return;
  }
}

void TfrmMain::btnScanClick(QObject*) {
  if (!CheckScanChoices()) return;
  ScannedDrive = DriveList[ui->cbDriveBox->currentIndex()];
  // Opening the card lets messages run too: a close from then on ends the scan.
  Scanning = true;
  const std::unique_ptr<bool, void (*)(bool*)> scanEnds(&Scanning, [](bool* on) { *on = false; });
  std::unique_ptr<TScanHardDisk> scanner = CreateScanner(ScannedDrive);
  if (!scanner) return;
  TellTempFolderReplaced(*scanner);
  ui->btnMainMenu->setEnabled(false);
  ui->lvFoundFiles->setRowCount(0);
  ui->pcMain->setCurrentWidget(ui->tsInProgress);
  TRecoveredFiles found;
  if (!RunScan(*scanner, found)) {
    // The window is closed and the program ends: nothing more to show, nothing to hold.
    RecoveredFilesLock.reset();
    return;
  }
  RecoveredFilesLock = scanner->GetTempFolderLock();
  const int64_t unreadable = scanner->GetUnreadableSectors();
  const bool cardStopped = scanner->CardStoppedResponding();
  scanner.reset();
  OpenScannedCardFor(found, ScannedDrive);
  TakeScanResults(std::move(found));
  ui->pcMain->setCurrentWidget(ui->tsShowPhotos);
  if (unreadable > 0)
    ShowErrorDialog(UnreadableCardMessage(unreadable, cardStopped, RecoveredFiles));
}

// Only "Stop", the menu and the window's close box answer while the scan runs; what else
// the user clicked or typed meanwhile is dropped before the photo page shows.
bool TfrmMain::RunScan(TScanHardDisk& scanner, TRecoveredFiles& found) {
  ui->btnStop->setEnabled(true);
  ScanProgress.Start(scanner.GetVolumeSize());
  RunningScan = &scanner;
  if (Closing) scanner.RequestStop();
  {
    const TInputGate gate(*this, {ui->btnStop});
    scanner.Scan(found);
  }
  RunningScan = nullptr;
  return !Closing;
}

void TfrmMain::btnStopClick(QObject*) {
  if (RunningScan == nullptr) return;
  RunningScan->RequestStop();
  ui->btnStop->setEnabled(false);
}

// A new scan opens on its first page with the slider at 0. The slider's events are held
// back while its range changes, so that no page is shown before its thumbnails exist.
void TfrmMain::TakeScanResults(TRecoveredFiles found) {
  RecoveredFiles = std::move(found);
  {
    const QSignalBlocker quiet(ui->tbAllPhotos);
    ui->tbAllPhotos->setMinimum(0);
    ui->tbAllPhotos->setMaximum(static_cast<int>(RecoveredFiles.size() / kPhotosPerPage));
    ui->tbAllPhotos->setValue(0);
  }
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
