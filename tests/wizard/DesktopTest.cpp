// The wizard as a user meets it on a desktop, on the real window: input given during a
// scan never reaches the next page, a close or "Stop" ends the scan with its finds so far,
// the words that say where the user stands, a closer look at a photo, clicks and the wheel
// on the thumbnails, and opened images that stay listed.

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QGuiApplication>
#include <QStyleHints>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <unistd.h>

#include <filesystem>

#include "RoadFixture.h"
#include "tools/fixtures/JpegFactory.h"
#include "tools/fixtures/VolumeImage.h"

using namespace road;

namespace {

constexpr int64_t kLargeCard = int64_t{1} << 30;

// A large card (sparse, so quick to make) with three photos near its start and one in its
// last sectors: a scan that ends early has found the first three and not the last.
TCard MakeLongCard(const std::string& path) {
  TCard card{path, {}};
  fixtures::TVolumeImageBuilder image(kLargeCard, 512);
  for (unsigned i = 0; i < 4; ++i) {
    card.Photos.push_back(fixtures::MakeJpeg({fixtures::TJpegKind::Jfif, 64, 48, 40 + i, 85}));
  }
  for (int i = 0; i < 3; ++i) image.PlaceAtSector(8 + 40 * i, card.Photos[i]);
  image.PlaceAtSector(kLargeCard / 512 - 40, card.Photos[3]);
  image.WriteTo(path);
  return card;
}

std::string TemporaryFile(TRoad& road, int find) {
  return road.Scratch.Path("tmp/diruruzuz-" + std::to_string(::geteuid()) + "/RECOVERED" +
                           std::to_string(find) + ".TMP");
}

// Posts a press and a release on the window at the centre of `widget`, as the window
// system queues a user's click, to be delivered to whatever lies there when it is taken.
// `time`: the events' time stamp in milliseconds, as the window system gives it.
void QueueClick(QWidget& window, QWidget& widget, QEvent::Type press = QEvent::MouseButtonPress,
                quint64 time = 0) {
  const QPointF at = widget.mapTo(&window, widget.rect().center());
  const QPointF global = window.mapToGlobal(at);
  for (QEvent::Type type : {press, QEvent::MouseButtonRelease}) {
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    auto* event = new QMouseEvent(type, at, at, global, Qt::LeftButton, held, {});
    event->setTimestamp(time);
    QCoreApplication::postEvent(window.windowHandle(), event);
  }
}

// A user's double click on `widget`, its second click `apart` milliseconds after the first,
// each click taken only once what the one before it started has ended.
void DoubleClickWithWorkBetween(QWidget& window, QWidget& widget, quint64 apart) {
  static quint64 time = 1'000'000;
  time += 10'000;
  QueueClick(window, widget, QEvent::MouseButtonPress, time);
  QApplication::processEvents();
  QueueClick(window, widget, QEvent::MouseButtonPress, time + apart);
  QApplication::processEvents();
}

TfrmMain& OpenOnCard(TRoad& road, const TCard& card) {
  TfrmMain& window = road.Open({{card.Path, "card"}});
  TypeOutputFolder(window, QString::fromStdString(road.Scratch.Folder("out")));
  ChooseDrive(window, 0);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) qFatal("the window did not show");
  return window;
}

void WheelOver(QWidget& widget, int delta) {
  const QPointF at = widget.rect().center();
  QWheelEvent wheel(at, widget.mapToGlobal(at), {}, {0, delta}, Qt::NoButton, {}, Qt::NoScrollPhase,
                    false);
  QApplication::sendEvent(&widget, &wheel);
}

}  // namespace

class TDesktopTest : public QObject {
  Q_OBJECT

 private slots:
  void DoubleClickOnStartScanRecoversNothing();
  void SecondClickAfterTheWorkEndedStaysOnItsPage();
  void CloseDuringTheScanEndsIt();
  void StopShowsTheFindsSoFar();
  void ProgressAndPhotoPageTellWhereTheUserStands();
  void AScanWithoutFindsSaysSo();
  void ThumbnailsTickOnClickShowLargerAndPageWithTheWheel();
  void OpenedImagesStayListedAfterRefresh();
};

// The second click of a double click on "Start Scan" comes while the scan runs (here as
// the scan reads its last sector) and waits in the queue; the photo page's "Recover" sits
// in the same place and must not take it once the scan has ended.
void TDesktopTest::DoubleClickOnStartScanRecoversNothing() {
  TRoad road;
  const TCard card = MakeCard(road.Scratch.Path("card.img"), 3);
  TfrmMain& window = OpenOnCard(road, card);
  auto* scan = Child<QPushButton>(window, "btnScan");
  auto* recover = Child<QPushButton>(window, "btnRecover");
  QVERIFY(scan->geometry().intersects(recover->geometry()));
  auto* progress = Child<QProgressBar>(window, "pbProgress");
  const auto secondClick = QObject::connect(progress, &QProgressBar::valueChanged, [&](int value) {
    if (value == progress->maximum()) QueueClick(window, *scan);
  });

  Click(window, "btnScan");
  QApplication::processEvents();
  QObject::disconnect(secondClick);

  QCOMPARE(CurrentPage(window), QString("tsShowPhotos"));
  QVERIFY(road.World.ErrorBoxes.empty());  // not even "No photo is ticked"
  QCOMPARE(Child<QTableWidget>(window, "lvRecovering")->rowCount(), 0);
  ClickSlot(window, 1);
  Click(window, "btnRecover");
  QCOMPARE(Child<QTableWidget>(window, "lvRecovering")->rowCount(), 1);
}

// A scan or a recovery so short that it ends before the second click of a double click
// arrives: that click is the user's, but meant for the page it was given on, not for the
// button that now shows in the same place. A click given later acts as ever.
void TDesktopTest::SecondClickAfterTheWorkEndedStaysOnItsPage() {
  TRoad road;
  const TCard card = MakeCard(road.Scratch.Path("card.img"), 3);
  TfrmMain& window = OpenOnCard(road, card);
  const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
  const auto soon = static_cast<quint64>(interval / 2);
  const auto later = static_cast<quint64>(interval * 2);

  DoubleClickWithWorkBetween(window, *Child<QPushButton>(window, "btnScan"), soon);
  QCOMPARE(CurrentPage(window), QString("tsShowPhotos"));
  QVERIFY(road.World.ErrorBoxes.empty());  // "Recover" was not pressed: no "No photo is ticked"

  Click(window, "btnSelectAll");
  auto* recover = Child<QPushButton>(window, "btnRecover");
  QVERIFY(recover->geometry().intersects(Child<QPushButton>(window, "btnMainMenu")->geometry()));
  DoubleClickWithWorkBetween(window, *recover, soon);
  QCOMPARE(CurrentPage(window), QString("tsSavePhotos"));
  QCOMPARE(Child<QTableWidget>(window, "lvRecovering")->rowCount(), 3);

  // Two clicks further apart than a double click: the second one is "Recover", with
  // nothing ticked after the new scan.
  Click(window, "btnMainMenu");
  DoubleClickWithWorkBetween(window, *Child<QPushButton>(window, "btnScan"), later);
  QCOMPARE(CurrentPage(window), QString("tsShowPhotos"));
  QCOMPARE(road.World.ErrorBoxes.size(), size_t{1});
}

// Closing the window mid-scan ends the scan at once: the finds so far stay as temporary
// files, the last photo is never reached, and the window holds the temporary folder no more.
void TDesktopTest::CloseDuringTheScanEndsIt() {
  TRoad road;
  const TCard card = MakeLongCard(road.Scratch.Path("card.img"));
  TfrmMain& window = OpenOnCard(road, card);
  QTimer user;
  user.setInterval(1);
  QObject::connect(&user, &QTimer::timeout, [&] {
    if (Child<QTableWidget>(window, "lvFoundFiles")->rowCount() >= 3) window.close();
  });
  user.start();

  Click(window, "btnScan");
  user.stop();

  QVERIFY(!window.isVisible());
  QCOMPARE(CurrentPage(window), QString("tsInProgress"));
  for (int find = 0; find < 3; ++find) QVERIFY(std::filesystem::exists(TemporaryFile(road, find)));
  QVERIFY(!std::filesystem::exists(TemporaryFile(road, 3)));
  QVERIFY(window.RecoveredFilesLock == nullptr);
}

void TDesktopTest::StopShowsTheFindsSoFar() {
  TRoad road;
  const TCard card = MakeLongCard(road.Scratch.Path("card.img"));
  TfrmMain& window = OpenOnCard(road, card);
  auto* stop = Child<QPushButton>(window, "btnStop");
  QTimer user;
  user.setInterval(1);
  QObject::connect(&user, &QTimer::timeout, [&] {
    if (Child<QTableWidget>(window, "lvFoundFiles")->rowCount() >= 3 && stop->isEnabled()) {
      QTest::mouseClick(stop, Qt::LeftButton);
    }
  });
  user.start();

  Click(window, "btnScan");
  user.stop();

  QCOMPARE(CurrentPage(window), QString("tsShowPhotos"));
  QCOMPARE(window.RecoveredFiles.size(), size_t(3));
  const QString count = Child<QLabel>(window, "lblPhotoCount")->text();
  QVERIFY2(count.startsWith("3 photos, page 1 of 1. The scan was stopped early, at "),
           qPrintable(count));
  auto* progress = Child<QProgressBar>(window, "pbProgress");
  QVERIFY(progress->value() < progress->maximum());
  Click(window, "btnSelectAll");
  Click(window, "btnRecover");
  for (int find = 0; find < 3; ++find) {
    QVERIFY(ReadBytes(road.Scratch.Path("out/RECOVEREDPHOTO" + std::to_string(find) + ".jpg")) ==
            card.Photos[find]);
  }
}

void TDesktopTest::ProgressAndPhotoPageTellWhereTheUserStands() {
  TRoad road;
  const TCard card = MakeCard(road.Scratch.Path("card.img"), 20, 1, int64_t{256} << 20);
  TfrmMain& window = OpenOnCard(road, card);
  auto* status = Child<QLabel>(window, "lblScanStatus");
  QStringList seen;
  QTimer watch;
  watch.setInterval(5);
  QObject::connect(&watch, &QTimer::timeout, [&] { seen << status->text(); });
  watch.start();

  Click(window, "btnScan");
  watch.stop();

  QVERIFY(!seen.isEmpty());
  const QRegularExpression during(
      R"(^(Opening the card\.\.\.|[\d.]+ (B|KB|MB) of 268\.4 MB(, [\d.]+ [KMG]?B/s(, .* left)?)?)$)");
  for (const QString& text : seen) QVERIFY2(during.match(text).hasMatch(), qPrintable(text));
  QVERIFY2(status->text().startsWith("268.4 MB of 268.4 MB"), qPrintable(status->text()));
  auto* count = Child<QLabel>(window, "lblPhotoCount");
  QCOMPARE(count->text(), QString("20 photos, page 1 of 3"));
  Child<QSlider>(window, "tbAllPhotos")->setValue(2);
  QCOMPARE(count->text(), QString("20 photos, page 3 of 3"));
}

void TDesktopTest::AScanWithoutFindsSaysSo() {
  TRoad road;
  const TCard card = MakeCard(road.Scratch.Path("card.img"), 0);
  TfrmMain& window = OpenOnCard(road, card);
  Click(window, "btnScan");
  QCOMPARE(Child<QLabel>(window, "lblPhotoCount")->text(),
           QString("No photos were found on this card."));
}

void TDesktopTest::ThumbnailsTickOnClickShowLargerAndPageWithTheWheel() {
  TRoad road;
  TCard card{road.Scratch.Path("card.img"), {}};
  card.Photos.push_back(fixtures::MakeJpeg({fixtures::TJpegKind::Jfif, 800, 600, 7, 85}));
  card.Photos.push_back({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 0xFF, 0xD9});
  for (unsigned i = 0; i < 10; ++i) {
    card.Photos.push_back(fixtures::MakeJpeg({fixtures::TJpegKind::Jfif, 64, 48, 50 + i, 85}));
  }
  WriteCard(card.Path, card.Photos);
  TfrmMain& window = OpenOnCard(road, card);
  Click(window, "btnScan");
  QCOMPARE(window.RecoveredFiles.size(), size_t(12));
  auto* first = Child<QLabel>(window, "imgPreview1");

  QTest::mouseClick(first, Qt::LeftButton);
  QVERIFY(window.RecoveredFiles[0].Selected);
  QVERIFY(Child<QCheckBox>(window, "cbFile1")->isChecked());

  QTest::mouseDClick(first, Qt::LeftButton);
  QVERIFY(window.RecoveredFiles[0].Selected);  // a double click is no tick
  auto* view = Child<QDialog>(window, "PhotoView");
  QVERIFY(view->isVisible());
  QCOMPARE(view->windowTitle(), QString("File0"));
  const QPixmap large = view->findChild<QLabel*>("imgPhotoView")->pixmap();
  QVERIFY2(large.width() > 105 * 2, qPrintable(QString::number(large.width())));
  QCOMPARE(large.width() * 3, large.height() * 4);  // its own proportions, not stretched
  view->close();

  // The find that cannot be decoded shows the error picture, larger.
  QTest::mouseDClick(Child<QLabel>(window, "imgPreview2"), Qt::LeftButton);
  QApplication::processEvents();
  bool sawErrorPicture = false;
  for (QDialog* shown : window.findChildren<QDialog*>("PhotoView")) {
    if (shown->windowTitle() == "File1") {
      const QPixmap picture = shown->findChild<QLabel*>("imgPhotoView")->pixmap();
      sawErrorPicture = picture.width() == picture.height() && picture.width() > 105;
    }
  }
  QVERIFY(sawErrorPicture);

  auto* slider = Child<QSlider>(window, "tbAllPhotos");
  WheelOver(*first, -120);
  QCOMPARE(slider->value(), 1);
  QCOMPARE(Child<QCheckBox>(window, "cbFile1")->text(), QString("File8"));
  WheelOver(*Child<QLabel>(window, "imgPreview3"), 60);
  QCOMPARE(slider->value(), 1);  // half a notch turns no page yet
  WheelOver(*Child<QLabel>(window, "imgPreview3"), 60);
  QCOMPARE(slider->value(), 0);
}

void TDesktopTest::OpenedImagesStayListedAfterRefresh() {
  TRoad road;
  const TCard card = MakeCard(road.Scratch.Path("card.img"), 1);
  TfrmMain& window = road.Open({{"/dev/sdz1", "SD card"}});
  road.World.DiskImageAnswer = card.Path;
  Child<QAction>(window, "OpenDiskImage1")->trigger();

  Click(window, "btnRefresh");

  QCOMPARE(window.DriveList, TDriveArray({"/dev/sdz1", card.Path}));
  auto* box = Child<QComboBox>(window, "cbDriveBox");
  QCOMPARE(box->count(), 2);
  QCOMPARE(box->itemText(1), QString::fromStdString(card.Path));
  QCOMPARE(box->currentIndex(), -1);
}

QTEST_MAIN(TDesktopTest)
#include "DesktopTest.moc"
