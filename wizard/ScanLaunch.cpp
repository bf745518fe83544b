// "Start Scan": the checks of the user's choices, in their order, then the scan with its
// progress and found-files list, then the photo page on its first page of thumbnails.

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QTableWidget>

#include "scanner/PhotoRecovery.h"
#include "scanner/ScanHardDisk.h"
#include "scanner/TempFolder.h"
#include "ui_frmMain.h"
#include "rawdisk/DestinationCheck.h"
#include "wizard/NativeText.h"
#include "wizard/frmMainWindow.h"

namespace {

constexpr size_t kFindsPerPage = 8;

const QString kCannotWrite =
    QStringLiteral("Cannot Write To Output Folder ,Please Select A Writeable Folder");
const QString kNoDriveChosen = QStringLiteral("Please Select A Memory Stick");
const QString kDestinationOnCard = QStringLiteral(
    "You Cannot Use The Memory Stick As Recovered Folder, Please Select Another Drive");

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
  if (DestinationOnDrive(destination, DriveList[chosen], Services.SystemTables)) {
    ShowErrorDialog(kDestinationOnCard);
    return false;
  }
  return true;
}

// A card that cannot be read is refused here, before the page changes, so the user is
// never left on the progress page with no way back.
std::unique_ptr<TScanHardDisk> TfrmMain::CreateScanner(const std::string& driveRoot) {
  try {
    TScanSettings settings;
    settings.Tables = Services.SystemTables;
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
    ScannedCard = std::make_shared<TCardReader>(driveRoot);
    return;
  }
}

void TfrmMain::btnScanClick(QObject*) {
  if (!CheckScanChoices()) return;
  std::unique_ptr<TScanHardDisk> scanner = CreateScanner(DriveList[ui->cbDriveBox->currentIndex()]);
  if (!scanner) return;
  TellTempFolderReplaced(*scanner);
  ui->btnMainMenu->setEnabled(false);
  ui->lvFoundFiles->setRowCount(0);
  ui->pcMain->setCurrentWidget(ui->tsInProgress);
  TRecoveredFiles found;
  scanner->Scan(found);
  RecoveredFilesLock = scanner->GetTempFolderLock();
  scanner.reset();
  OpenScannedCardFor(found, DriveList[ui->cbDriveBox->currentIndex()]);
  TakeScanResults(std::move(found));
  ui->pcMain->setCurrentWidget(ui->tsShowPhotos);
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
  Thumbnails.clear();
  Thumbnails.reserve(RecoveredFiles.size());
  for (const TRecoveredFile& find : RecoveredFiles) {
    Thumbnails.push_back(LoadThumbnail(find));
  }
  ShowPage(0);
}
