// Shows one page of a real wizard window and saves a picture of it as the screen shows
// it, for checking the layout by eye (scripts/screenshots.sh runs it under Xvfb).
// The page shows sample contents, so that every control of the page has something to
// draw; the drive box lists two sample drives.
//
//   diruruzuz-screenshot PAGE OUTPUT.png [CARD_IMAGE]
//
// PAGE is 0 to 3, in the window's page order. Given a card image, the photo and recovery
// pages show the real road instead: the image is scanned with "Start Scan", and for the
// recovery page every photo is ticked and recovered into a temporary folder.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "wizard/qt/WizardServices.h"
#include "wizard/qt/frmMainWindow.h"

namespace {

void AddRow(QTableWidget& list, const QStringList& cells) {
  const int row = list.rowCount();
  list.insertRow(row);
  for (int column = 0; column < cells.size(); ++column) {
    list.setItem(row, column, new QTableWidgetItem(cells[column]));
  }
}

void FillSampleContents(TfrmMain& window) {
  auto* found = window.findChild<QTableWidget*>("lvFoundFiles");
  auto* recovering = window.findChild<QTableWidget*>("lvRecovering");
  for (int i = 0; i < 3; ++i) {
    AddRow(*found, {QString::number(i + 1), "JPEG", QString("Sector %1").arg(1000 * (i + 1)),
                    QString("%1 KB").arg(1200 + i)});
    AddRow(*recovering, {QString::number(i), QString("/tmp/out/RECOVEREDPHOTO%1.jpg").arg(i)});
  }
  window.findChild<QProgressBar*>("pbProgress")->setValue(60);
  window.findChild<QLabel*>("lblScanStatus")
      ->setText("19.1 GB of 31.9 GB, 45.0 MB/s, about 4 hours 44 minutes left");
  window.findChild<QLabel*>("lblPhotoCount")->setText("65535 photos, page 8192 of 8192");
  window.findChild<QProgressBar*>("pbRecoverProgress")->setValue(40);
  const QPixmap errorPicture(":/ErrorJPEG");
  const char* checkBoxes[] = {"cbFile1", "cbfile2", "cbfile3", "cbfile4",
                              "cbfile5", "cbfile6", "cbfile7", "cbfile8"};
  for (int k = 0; k < 8; ++k) {
    window.findChild<QLabel*>(QString("imgPreview%1").arg(k + 1))->setPixmap(errorPicture);
    auto* checkBox = window.findChild<QCheckBox*>(checkBoxes[k]);
    checkBox->setText(QString("File%1").arg(k));
    checkBox->setVisible(true);
  }
}

// Drives the window as a user would: picks the card image, scans, and for the recovery
// page ticks every photo and recovers it.
void RunTheRoad(TfrmMain& window, int page) {
  const QString destination = QDir::temp().filePath(QStringLiteral("diruruzuz-screenshot"));
  QDir(destination).removeRecursively();
  QDir().mkpath(destination);
  window.findChild<QLineEdit*>("txtOutputFolder")->setText(destination);
  auto* driveBox = window.findChild<QComboBox*>("cbDriveBox");
  driveBox->setCurrentIndex(driveBox->count() - 1);
  window.findChild<QPushButton*>("btnScan")->click();
  if (page < 3) return;
  window.findChild<QPushButton*>("btnSelectAll")->click();
  window.findChild<QPushButton*>("btnRecover")->click();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(kApplicationTitle);
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: diruruzuz-screenshot PAGE OUTPUT.png [CARD_IMAGE]\n");
    return 2;
  }
  const std::string cardImage = argc == 4 ? argv[3] : "";
  const int page = std::atoi(argv[1]);
  const QString output = QString::fromLocal8Bit(argv[2]);

  TWizardServices services = PlatformWizardServices();
  services.ListDrives = [cardImage] {
    TDriveEntries drives{
        {"/dev/sdb1", "/dev/sdb1  7.4 GB  HOLIDAY  (SanDisk Ultra, mounted at /media/ann/HOLIDAY)"},
        {"/dev/sdc1", "/dev/sdc1  1.9 GB  NIKON"}};
    if (!cardImage.empty()) drives.push_back({cardImage, cardImage + "  (card image)"});
    return drives;
  };
  TfrmMain window(std::move(services));
  if (!cardImage.empty() && page >= 2) {
    RunTheRoad(window, page);
  } else {
    FillSampleContents(window);
    window.findChild<QStackedWidget*>("pcMain")->setCurrentIndex(page);
  }
  window.show();

  int result = 1;
  QTimer::singleShot(800, [&] {
    const QPixmap screen = window.screen()->grabWindow(0);
    // The grab is in device pixels: under a scale factor the window's rectangle grows too.
    const qreal scale = screen.devicePixelRatio();
    const QRect frame = window.frameGeometry();
    const QPixmap picture = screen.copy(QRect(frame.topLeft() * scale, frame.size() * scale));
    result = picture.save(output) ? 0 : 1;
    if (result != 0) std::fprintf(stderr, "cannot write %s\n", argv[2]);
    application.quit();
  });
  application.exec();
  return result;
}
