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

#include "scanner/PhotoRecovery.h"
#include "scanner/ScanHardDisk.h"
#include "scanner/TempFolder.h"
#include "ui_frmMain.h"
#include "rawdisk/DestinationCheck.h"
#include "rawdisk/OpenVolume.h"
#include "wizard/NativeText.h"
#include "wizard/frmMainWindow.h"

namespace {

constexpr size_t kFindsPerPage = 8;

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
  QString message = cardStopped ? QStringLiteral("The card stopped responding during the scan: "
                                                 "the rest of it could not be read. ")
                                : QString();
  message += sectors == 1 ? QStringLiteral("1 sector of the card could not be read. ")
                          : QStringLiteral("%1 sectors of the card could not be read. ").arg(sectors);
  message += damaged == 0
                 ? QStringLiteral("No photo found lies on them.")
                 : QStringLiteral("These photos lie on them and are damaged: %1.").arg(names.join(", "));
  return message;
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
    if (Services.OpenVolume) settings.Volume = Services.OpenVolume(driveRoot);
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
  std::unique_ptr<TScanHardDisk> scanner = CreateScanner(DriveList[ui->cbDriveBox->currentIndex()]);
  if (!scanner) return;
  TellTempFolderReplaced(*scanner);
  ui->btnMainMenu->setEnabled(false);
  ui->lvFoundFiles->setRowCount(0);
  ui->pcMain->setCurrentWidget(ui->tsInProgress);
  TRecoveredFiles found;
  scanner->Scan(found);
  RecoveredFilesLock = scanner->GetTempFolderLock();
  const int64_t unreadable = scanner->GetUnreadableSectors();
  const bool cardStopped = scanner->CardStoppedResponding();
  scanner.reset();
  OpenScannedCardFor(found, DriveList[ui->cbDriveBox->currentIndex()]);
  TakeScanResults(std::move(found));
  ui->pcMain->setCurrentWidget(ui->tsShowPhotos);
  if (unreadable > 0) ShowErrorDialog(UnreadableCardMessage(unreadable, cardStopped, RecoveredFiles));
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
