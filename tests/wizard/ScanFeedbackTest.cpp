// What the window tells while a scan runs on a slow card: the page changes at once after
// "Start Scan", the words under the bar say where the bar is, a close ends the scan and
// frees the temporary folder for another program.

#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTableWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "RoadFixture.h"
#include "support/WatchedVolume.h"
#include "tools/fixtures/CameraCard.h"
#include "wizard/ProgressTexts.h"

using namespace road;

namespace {

// A card reader with no card in it: the system knows no medium.
class TNoMediumVolume : public TVolumeAccess {
 public:
  void GetVolumeGeometry(const std::string&, TVolumeGeometry& geometry) override {
    geometry = TVolumeGeometry{};
  }
  bool ReadSectors(TDriveNumber, uint32_t, uint32_t, uint8_t*) override { return false; }
  std::string FailureReason() const override { return std::strerror(ENOMEDIUM); }
};

// Scans read `volume` no faster than `bytesPerSecond`.
void ReadSlowlyThrough(TRoad& road, const fixtures::TMemoryVolume& volume, double bytesPerSecond) {
  road.World.OpenVolume = [volume, bytesPerSecond](const std::string&) {
    return std::make_unique<fixtures::TWatchedVolume>(
        std::make_unique<fixtures::TMemoryVolume>(volume), bytesPerSecond);
  };
}

// The window on `card`, chosen, with the scratch folder's "out" as the destination.
TfrmMain& OpenOnCard(TRoad& road, const TCard& card) {
  TfrmMain& window = road.Open({{card.Path, "card"}});
  TypeOutputFolder(window, QString::fromStdString(road.Scratch.Folder("out")));
  ChooseDrive(window, 0);
  return window;
}

// The figure of how much was read, as the bar's position gives it.
QString FigureOfTheBar(const QProgressBar& bar, int64_t volumeBytes) {
  const double share = std::clamp(double(bar.value()) / bar.maximum(), 0.0, 1.0);
  return QString::fromStdString(ByteSizeText(int64_t(share * double(volumeBytes))));
}

// Runs the headless tool over `image` with the same temporary folder: its exit status.
int ScanWithTheTool(const std::string& image) {
  QProcess tool;
  tool.start(QStringLiteral(DIRURUZUZ_SCAN), {QString::fromStdString(image)});
  if (!tool.waitForFinished(60000)) return -1;
  return tool.exitCode();
}

}  // namespace

class TScanFeedbackTest : public QObject {
  Q_OBJECT

 private slots:
  void ThePageChangesBeforeTheCardIsRead();
  void TheWordsSayWhereTheBarIs();
  void TheWordsSayWhenTheCardIsSearchedForTheRestOfAPhoto();
  void ClosingDuringAScanEndsItAndFreesTheFolder();
  void AReaderWithoutACardSaysSo_data();
  void AReaderWithoutACardSaysSo();
  void AStoppedScanSaysHowFarItGot();
  void TheRecoveryPageSaysHowItEnded_data();
  void TheRecoveryPageSaysHowItEnded();
  void ADamagedPhotoIsMarkedAndItsNoteReadable();
};

// The card's first window takes half a second to read: the first turn of the event loop
// after the click already sees the progress page, with the first page's buttons off.
void TScanFeedbackTest::ThePageChangesBeforeTheCardIsRead() {
  TRoad road;
  const int64_t size = int64_t{8} << 20;
  const TCard card = MakeCard(road.Scratch.Path("card.img"), 3, 1, size);
  ReadSlowlyThrough(road, CardVolume(card, size), 16e6);
  TfrmMain& window = OpenOnCard(road, card);

  QString firstPage;
  QString firstWords;
  bool scanButtonOn = true;
  bool browseButtonOn = true;
  QTimer::singleShot(0, [&] {
    firstPage = CurrentPage(window);
    firstWords = Child<QLabel>(window, "lblScanStatus")->text();
    scanButtonOn = Child<QPushButton>(window, "btnScan")->isEnabled();
    browseButtonOn = Child<QPushButton>(window, "btnBrowse")->isEnabled();
  });
  Click(window, "btnScan");

  QCOMPARE(firstPage, QString("tsInProgress"));
  QCOMPARE(firstWords, QString("Opening the card..."));
  QVERIFY(!scanButtonOn);
  QVERIFY(!browseButtonOn);
  QCOMPARE(CurrentPage(window), QString("tsShowPhotos"));
  QCOMPARE(window.RecoveredFiles.size(), size_t(3));
  QVERIFY(Child<QPushButton>(window, "btnScan")->isEnabled());
  QVERIFY(Child<QPushButton>(window, "btnBrowse")->isEnabled());
}

// Sampled whenever the window's messages run: the words' figure is always the bar's.
void TScanFeedbackTest::TheWordsSayWhereTheBarIs() {
  TRoad road;
  const int64_t size = int64_t{256} << 20;
  const TCard card = MakeCard(road.Scratch.Path("card.img"), 3, 1, size);
  ReadThrough(road, CardVolume(card, size));
  TfrmMain& window = OpenOnCard(road, card);

  auto* bar = Child<QProgressBar>(window, "pbProgress");
  auto* words = Child<QLabel>(window, "lblScanStatus");
  int midway = 0;
  QStringList mismatches;
  QTimer watch;
  watch.setInterval(0);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (bar->value() <= bar->minimum() || bar->value() >= bar->maximum()) return;
    ++midway;
    const QString figure = words->text().section(QStringLiteral(" of "), 0, 0);
    if (figure != FigureOfTheBar(*bar, size)) mismatches << words->text();
  });
  watch.start();
  Click(window, "btnScan");
  watch.stop();

  QVERIFY2(midway >= 5, qPrintable(QString("the scan let window messages run only %1 times").arg(midway)));
  QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join(" | ")));
  QVERIFY(words->text().startsWith(QString::fromStdString(ByteSizeText(size) + " of ")));
}

// Once every sector was read, the card is searched once more for the rest of a photo that
// broke off: the bar fills again and the words say what for, while it lasts.
void TScanFeedbackTest::TheWordsSayWhenTheCardIsSearchedForTheRestOfAPhoto() {
  TRoad road;
  constexpr int kCluster = 32768;
  // Larger than the disk buffer's window, so that the search reads the card again.
  const int64_t size = int64_t{80} << 20;
  fixtures::TCameraCard camera(size, kCluster);
  camera.Lay("far", fixtures::CameraPhoto(fixtures::TJpegKind::Jfif, 51, kCluster, 4),
             {{10, 2}, {10 + (66 << 20) / kCluster, 0}});
  camera.Lay("after", fixtures::CameraPhoto(fixtures::TJpegKind::Jfif, 52, kCluster, 3), {{20, 0}});
  const TCard card{road.Scratch.Path("far.img"), {}};
  camera.Image().WriteTo(card.Path);
  ReadSlowlyThrough(road, CardVolume(card, size), 128e6);
  TfrmMain& window = OpenOnCard(road, card);

  auto* bar = Child<QProgressBar>(window, "pbProgress");
  auto* words = Child<QLabel>(window, "lblScanStatus");
  QStringList said;
  bool barRanAgain = false;
  QTimer watch;
  watch.setInterval(0);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (said.isEmpty() || said.back() != words->text()) said << words->text();
    barRanAgain = barRanAgain || (words->text().startsWith("Looking") && bar->value() < bar->maximum());
  });
  watch.start();
  Click(window, "btnScan");
  watch.stop();

  QCOMPARE(CurrentPage(window), QString("tsShowPhotos"));
  QVERIFY2(said.contains("Looking for the rest of photos in pieces: 0 %"),
           qPrintable(said.join(" | ")));
  QVERIFY(barRanAgain);
}

// The close comes while the card is read; the tool, another program, is first refused the
// folder that the scan holds, then takes it once the window has closed.
void TScanFeedbackTest::ClosingDuringAScanEndsItAndFreesTheFolder() {
  TRoad road;
  const int64_t size = int64_t{256} << 20;
  const TCard card = MakeCard(road.Scratch.Path("card.img"), 3, 1, size);
  const TCard small = MakeCard(road.Scratch.Path("small.img"), 1, 2);
  ReadSlowlyThrough(road, CardVolume(card, size), 64e6);
  TfrmMain& window = OpenOnCard(road, card);
  window.show();

  auto* bar = Child<QProgressBar>(window, "pbProgress");
  int toolWhileScanning = -2;
  QTimer watch;
  watch.setInterval(10);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (bar->value() <= bar->minimum() || !window.isVisible()) return;
    toolWhileScanning = ScanWithTheTool(small.Path);
    window.close();
  });
  watch.start();
  Click(window, "btnScan");
  watch.stop();

  QVERIFY2(toolWhileScanning > 0, "the tool took the folder while the scan held it");
  QVERIFY(!window.isVisible());
  QVERIFY(!window.Logic.ScanRunning());
  QVERIFY(bar->value() < bar->maximum());
  QCOMPARE(ScanWithTheTool(small.Path), 0);
}

void TScanFeedbackTest::AReaderWithoutACardSaysSo_data() {
  QTest::addColumn<bool>("noMedium");
  QTest::newRow("a device of 0 bytes") << false;
  QTest::newRow("a reader without a medium") << true;
}

void TScanFeedbackTest::AReaderWithoutACardSaysSo() {
  QFETCH(bool, noMedium);
  TRoad road;
  const std::string reader = road.Scratch.Path("reader");
  WriteText(reader, "");
  if (noMedium) {
    road.World.OpenVolume = [](const std::string&) { return std::make_unique<TNoMediumVolume>(); };
  }
  TfrmMain& window = road.Open({{reader, "reader"}});
  TypeOutputFolder(window, QString::fromStdString(road.Scratch.Folder("out")));
  ChooseDrive(window, 0);

  Click(window, "btnScan");

  QCOMPARE(road.World.ErrorBoxes.size(), size_t(1));
  QCOMPARE(road.World.ErrorBoxes[0].Text,
           QString::fromStdString("There is no card in the reader " + reader +
                                  ". Put the card into the reader, press \"Refresh\" and "
                                  "start the scan again."));
  QCOMPARE(CurrentPage(window), QString("tsSelectDrive"));
  QVERIFY(Child<QPushButton>(window, "btnScan")->isEnabled());
}

void TScanFeedbackTest::AStoppedScanSaysHowFarItGot() {
  TRoad road;
  const int64_t size = int64_t{256} << 20;
  const TCard card = MakeCard(road.Scratch.Path("card.img"), 3, 1, size);
  ReadSlowlyThrough(road, CardVolume(card, size), 64e6);
  TfrmMain& window = OpenOnCard(road, card);

  auto* bar = Child<QProgressBar>(window, "pbProgress");
  QTimer watch;
  watch.setInterval(10);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (bar->value() > bar->minimum()) Child<QPushButton>(window, "btnStop")->click();
  });
  watch.start();
  Click(window, "btnScan");
  watch.stop();

  QCOMPARE(CurrentPage(window), QString("tsShowPhotos"));
  const QString count = Child<QLabel>(window, "lblPhotoCount")->text();
  const QRegularExpression stopped(
      R"(^\d+ photos?, page 1 of 1\. The scan was stopped early, at [\d.]+ (KB|MB) of 268\.4 MB\.$)");
  QVERIFY2(stopped.match(count).hasMatch(), qPrintable(count));
}

void TScanFeedbackTest::TheRecoveryPageSaysHowItEnded_data() {
  QTest::addColumn<bool>("folderGone");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("summary");
  QTest::newRow("all written") << false << "Recovery Finished" << "3 photos saved in %1.";
  QTest::newRow("the folder gone")
      << true << "Recovery Stopped"
      << "0 photos saved in %1. 3 of the 3 ticked photos were not written: the writing failed.";
}

// The page's title and words after "Recover"; "Open Folder" opens the destination when
// something was written there.
void TScanFeedbackTest::TheRecoveryPageSaysHowItEnded() {
  QFETCH(bool, folderGone);
  QFETCH(QString, title);
  QFETCH(QString, summary);
  TRoad road;
  const TCard card = MakeCard(road.Scratch.Path("card.img"), 3);
  TfrmMain& window = road.Open({{card.Path, "card"}});
  const std::string out = road.Scratch.Folder("out");
  TypeOutputFolder(window, QString::fromStdString(out));
  ChooseDrive(window, 0);
  Click(window, "btnScan");
  Click(window, "btnSelectAll");
  if (folderGone) std::filesystem::remove_all(out);

  Click(window, "btnRecover");

  QCOMPARE(Child<QGroupBox>(window, "gbRecovering")->title(), title);
  QCOMPARE(Child<QLabel>(window, "lblRecoverSummary")->text(),
           summary.arg(QString::fromStdString(out)));
  auto* openFolder = Child<QPushButton>(window, "btnOpenFolder");
  QCOMPARE(openFolder->isEnabled(), !folderGone);
  if (folderGone) return;
  Click(window, "btnOpenFolder");
  QCOMPARE(road.World.OpenedFolders, std::vector<std::string>{out});
}

// Photo 1 lies on sectors the card cannot read: its thumbnail carries the mark, and its
// note is whole in the list's tooltip and in the thumbnail's.
void TScanFeedbackTest::ADamagedPhotoIsMarkedAndItsNoteReadable() {
  TRoad road;
  const TCard card = MakeCard(road.Scratch.Path("card.img"), 3);
  fixtures::TMemoryVolume volume = CardVolume(card, int64_t{1} << 20);
  const int64_t photo1 = PhotoOffset(card, 1) / 512;
  volume.MakeUnreadable(photo1 + 1, photo1 + 3);
  ReadThrough(road, volume);
  TfrmMain& window = OpenOnCard(road, card);

  Click(window, "btnScan");

  QCOMPARE(CurrentPage(window), QString("tsShowPhotos"));
  QVERIFY(Child<QLabel>(window, "imgMark1")->isHidden());
  QVERIFY(!Child<QLabel>(window, "imgMark2")->isHidden());
  QCOMPARE(Child<QLabel>(window, "imgPreview2")->toolTip(), QString("damaged: unreadable sectors"));
  auto* found = Child<QTableWidget>(window, "lvFoundFiles");
  QCOMPARE(found->item(1, 2)->toolTip(), QString("RAW (damaged: unreadable sectors)"));
}

QTEST_MAIN(TScanFeedbackTest)
#include "ScanFeedbackTest.moc"
