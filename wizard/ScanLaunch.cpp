// "Start Scan": the checks of the user's choices, in their order, then the scan with its
// progress and found-files list, then the photo page on its first page of thumbnails.

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QTableWidget>

#include <cerrno>
#include <cstring>

#include "scanner/PhotoRecovery.h"
#include "scanner/ScanHardDisk.h"
#include "scanner/TempFolder.h"
#include "ui_frmMain.h"
#include "rawdisk/DestinationCheck.h"
#include "wizard/InputGate.h"
#include "wizard/NativeText.h"
#include "wizard/frmMainWindow.h"

namespace {

constexpr size_t kFindsPerPage = 8;

const QString kCannotWrite =
    QStringLiteral("Cannot Write To Output Folder ,Please Select A Writeable Folder");
const QString kNoDriveChosen = QStringLiteral("Please Select A Memory Stick");
const QString kDestinationOnCard = QStringLiteral(
    "You Cannot Use The Memory Stick As Recovered Folder, Please Select Another Drive");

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

// The write test comes first, even when no drive is chosen. An empty destination fails it.
bool TfrmMain::CheckScanChoices() {
  const std::string destination = ToNative(ui->txtOutputFolder->text());
  if (!ProveFolderWritable(destination)) {
    ShowErrorDialog(kCannotWrite);
    return false;
  }
  const int chosen = ui->cbDriveBox->currentIndex();
  if (chosen < 0 || static_cast<size_t>(chosen) >= DriveList.size()) {
    ShowErrorDialog(kNoDriveChosen);
    return false;
  }
  return !RefusedOnDrive(destination, DriveList[chosen]);
}

bool TfrmMain::RefusedOnDrive(const std::string& destination, const std::string& drive) {
  if (!DestinationOnDrive(destination, drive, Services.SystemTables)) return false;
  ShowErrorDialog(kDestinationOnCard);
  return true;
}

bool TfrmMain::CheckDestination(const std::string& destination, const std::string& drive) {
  if (!ProveFolderWritable(destination)) {
    ShowErrorDialog(kCannotWrite);
    return false;
  }
  return !RefusedOnDrive(destination, drive);
}

// A card that cannot be read is refused here, before the page changes, so the user is
// never left on the progress page with no way back. One the user lacks the rights to read
// is asked of the system, which may open it read-only with the user's consent.
std::unique_ptr<TScanHardDisk> TfrmMain::CreateScanner(const std::string& driveRoot) {
  try {
    return std::make_unique<TScanHardDisk>(driveRoot, ScanProgress, FoundFiles, Pump);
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
  if (Services.OpenForBackup) settings.Volume = Services.OpenForBackup(driveRoot, refusal);
  if (!settings.Volume) {
    ShowErrorDialog(FromNative(denied) + QStringLiteral(", and the system did not open it either (") +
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

void TfrmMain::btnScanClick(QObject*) {
  if (!CheckScanChoices()) return;
  ScannedDrive = DriveList[ui->cbDriveBox->currentIndex()];
  // Opening the card lets messages run too: a close from then on ends the scan.
  Scanning = true;
  const std::unique_ptr<bool, void (*)(bool*)> scanEnds(&Scanning, [](bool* on) { *on = false; });
  std::unique_ptr<TScanHardDisk> scanner = CreateScanner(ScannedDrive);
  if (!scanner) return;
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
  scanner.reset();
  TakeScanResults(std::move(found));
  ui->pcMain->setCurrentWidget(ui->tsShowPhotos);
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
    ui->tbAllPhotos->setMaximum(static_cast<int>(RecoveredFiles.size() / kFindsPerPage));
    ui->tbAllPhotos->setValue(0);
  }
  LastPage = 0;
  WheelTurned = 0;
  Thumbnails.clear();
  Thumbnails.reserve(RecoveredFiles.size());
  for (const TRecoveredFile& find : RecoveredFiles) {
    Thumbnails.push_back(LoadThumbnail(find.FileName));
  }
  ShowPage(0);
}
