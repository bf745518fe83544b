// Drives the photo page of the real wizard window over card images scanned through
// "Start Scan": pages of eight thumbnails with their captions, the slider, the ticks,
// "Select All" and "Deselect All", and the pictures that finds which do not decode show.

#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "BrowserFixture.h"
#include "tools/fixtures/JpegFactory.h"
#include "tools/fixtures/JpegSegments.h"
#include "tools/fixtures/SyntheticPicture.h"

namespace {

constexpr int kSlots = 8;
constexpr int kSide = 105;
constexpr int kPhotoWidth = 40;
constexpr int kPhotoHeight = 30;
// Mean difference per colour channel between a thumbnail and the picture it should show:
// JPEG loss and stretching stay well below it, another find's picture lies far above it.
constexpr double kSamePicture = 20.0;

const char* const kCheckBoxNames[kSlots] = {"cbFile1", "cbfile2", "cbfile3", "cbfile4",
                                            "cbfile5", "cbfile6", "cbfile7", "cbfile8"};

unsigned SeedOf(int find) {
  return 100 + static_cast<unsigned>(find);
}

std::vector<uint8_t> Photo(int find, int height = kPhotoHeight) {
  return fixtures::MakeJpeg({fixtures::TJpegKind::Jfif, kPhotoWidth, height, SeedOf(find), 90});
}

std::vector<std::vector<uint8_t>> Photos(int count) {
  std::vector<std::vector<uint8_t>> photos;
  for (int find = 0; find < count; ++find) photos.push_back(Photo(find));
  return photos;
}

// Begins as a JPEG does, then holds no image: an APP0 segment, bytes that are no
// marker, and an end marker for the scanner to stop at.
std::vector<uint8_t> NotAPhoto() {
  std::vector<uint8_t> bytes = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',
                                0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
  for (int i = 0; i < 700; ++i) bytes.push_back(static_cast<uint8_t>('a' + i % 26));
  bytes.push_back(0xFF);
  bytes.push_back(0xD9);
  return bytes;
}

template <typename T>
T* Child(QWidget& window, const char* name) {
  T* child = window.findChild<T*>(QString::fromLatin1(name));
  if (child == nullptr) qFatal("the window has no %s", name);
  return child;
}

QCheckBox* Box(QWidget& window, int slot) {
  return Child<QCheckBox>(window, kCheckBoxNames[slot]);
}

QLabel* Image(QWidget& window, int slot) {
  return Child<QLabel>(window, QByteArray("imgPreview") + QByteArray::number(slot + 1));
}

QSlider* Slider(QWidget& window) {
  return Child<QSlider>(window, "tbAllPhotos");
}

// A click on the box itself, where the user aims.
void ClickBox(QCheckBox* box) {
  QStyleOptionButton option;
  option.initFrom(box);
  option.text = box->text();
  const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator.center());
}

void Click(QWidget& window, const char* button) {
  QTest::mouseClick(Child<QPushButton>(window, button), Qt::LeftButton);
}

// Moves the slider with the arrow keys, as far as the user asks and the slider goes.
void MoveSliderTo(QWidget& window, int position) {
  QSlider* slider = Slider(window);
  while (slider->value() < position) QTest::keyClick(slider, Qt::Key_Right);
  while (slider->value() > position) QTest::keyClick(slider, Qt::Key_Left);
}

QStringList ShownCaptions(QWidget& window) {
  QStringList captions;
  for (int slot = 0; slot < kSlots; ++slot) {
    if (Box(window, slot)->isVisible()) captions << Box(window, slot)->text();
  }
  return captions;
}

QList<int> TickedSlots(QWidget& window) {
  QList<int> ticked;
  for (int slot = 0; slot < kSlots; ++slot) {
    if (Box(window, slot)->isVisible() && Box(window, slot)->isChecked()) ticked << slot + 1;
  }
  return ticked;
}

std::set<int> SelectedFinds(const TfrmMain& window) {
  std::set<int> selected;
  for (size_t find = 0; find < window.RecoveredFiles.size(); ++find) {
    if (window.RecoveredFiles[find].Selected) selected.insert(static_cast<int>(find));
  }
  return selected;
}

QImage Rgb(const QImage& image) {
  return image.convertToFormat(QImage::Format_RGB888);
}

QImage SlotPicture(QWidget& window, int slot) {
  return Rgb(Image(window, slot)->pixmap().toImage());
}

// The picture a find was encoded from, stretched over the thumbnail as the image control does.
QImage SourcePicture(int find, int height = kPhotoHeight) {
  const fixtures::TRgbPicture source = fixtures::MakePicture(kPhotoWidth, height, SeedOf(find));
  const QImage picture(source.Pixels.data(), source.Width, source.Height, source.Width * 3,
                       QImage::Format_RGB888);
  return Rgb(picture.scaled(kSide, kSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

// The embedded error picture, decoded by Qt's own JPEG reader.
QImage ErrorPicture() {
  const QImage picture(QStringLiteral(":/ErrorJPEG"));
  if (picture.isNull()) qFatal("the error picture cannot be read");
  return Rgb(picture.scaled(kSide, kSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

// Over the rows [0, rows) of both pictures; a picture of another size differs entirely.
double MeanDifference(const QImage& a, const QImage& b, int rows = kSide) {
  if (a.size() != b.size() || a.isNull()) return 255.0;
  long long total = 0;
  for (int y = 0; y < rows; ++y) {
    const uchar* lineA = a.constScanLine(y);
    const uchar* lineB = b.constScanLine(y);
    for (int x = 0; x < a.width() * 3; ++x) total += std::abs(lineA[x] - lineB[x]);
  }
  return static_cast<double>(total) / (static_cast<double>(rows) * a.width() * 3);
}

}  // namespace

class TPhotoBrowserTest : public QObject {
  Q_OBJECT

 private slots:
  void PageShowsItsFindsInOrder_data();
  void PageShowsItsFindsInOrder();
  void TicksSurvivePaging();
  void SelectAllAndDeselectAllActOnEveryFind();
  void QuickSelectWithNoFindsDoesNothing();
  void StatesSetByThePageAreNoClicks();
  void NewScanOpensUntickedOnItsFirstPage();
  void FindWithNoPictureShowsTheErrorPicture();
  void PhotoTooLargeForThePageShowsTheErrorPicture();
  void TemporaryFileGoneAfterTheScanShowsTheErrorPicture();
  void TruncatedPhotoShowsWhatItHolds();
  void SliderKeptAtItsPositionDoesNotRebuildThePage();
  void NextPageIsReadyBeforeTheTurn();
  void FastDragDecodesOnlyWhereItStops();
};

void TPhotoBrowserTest::PageShowsItsFindsInOrder_data() {
  QTest::addColumn<int>("finds");
  QTest::addColumn<int>("position");
  QTest::addColumn<int>("sliderMax");
  QTest::addColumn<int>("firstFind");
  QTest::addColumn<int>("shown");

  QTest::newRow("20 finds, page 0") << 20 << 0 << 2 << 0 << 8;
  QTest::newRow("20 finds, page 1") << 20 << 1 << 2 << 8 << 8;
  QTest::newRow("20 finds, page 2 of four") << 20 << 2 << 2 << 16 << 4;
  QTest::newRow("16 finds, page 1") << 16 << 1 << 2 << 8 << 8;
  QTest::newRow("16 finds, page 2 empty") << 16 << 2 << 2 << 16 << 0;
  QTest::newRow("9 finds, page 1 of one") << 9 << 1 << 1 << 8 << 1;
  QTest::newRow("7 finds, one page") << 7 << 0 << 0 << 0 << 7;
}

void TPhotoBrowserTest::PageShowsItsFindsInOrder() {
  QFETCH(int, finds);
  QFETCH(int, position);
  QFETCH(int, sliderMax);
  QFETCH(int, firstFind);
  QFETCH(int, shown);
  TBrowserFixture card(Photos(finds));
  TfrmMain& window = card.Window();
  QVERIFY(card.World.ErrorBoxes.empty());
  QCOMPARE(Child<QStackedWidget>(window, "pcMain")->currentWidget(),
           Child<QWidget>(window, "tsShowPhotos"));
  QCOMPARE(window.RecoveredFiles.size(), size_t(finds));
  QCOMPARE(Slider(window)->minimum(), 0);
  QCOMPARE(Slider(window)->maximum(), sliderMax);

  MoveSliderTo(window, position);

  QCOMPARE(Slider(window)->value(), position);
  QStringList expected;
  for (int i = 0; i < shown; ++i) expected << QString("File%1").arg(firstFind + i);
  QCOMPARE(ShownCaptions(window), expected);
  for (int slot = 0; slot < kSlots; ++slot) {
    if (slot < shown) {
      QVERIFY2(Box(window, slot)->isVisible(), kCheckBoxNames[slot]);
      const double difference =
          MeanDifference(SlotPicture(window, slot), SourcePicture(firstFind + slot));
      QVERIFY2(difference < kSamePicture, qPrintable(QString("slot %1 differs by %2 from find %3")
                                                         .arg(slot + 1)
                                                         .arg(difference)
                                                         .arg(firstFind + slot)));
    } else {
      QVERIFY2(Box(window, slot)->isHidden(), kCheckBoxNames[slot]);
      QVERIFY2(Image(window, slot)->pixmap().isNull(), kCheckBoxNames[slot]);
    }
  }
}

void TPhotoBrowserTest::TicksSurvivePaging() {
  TBrowserFixture card(Photos(20));
  TfrmMain& window = card.Window();
  MoveSliderTo(window, 1);

  ClickBox(Box(window, 3));
  ClickBox(Box(window, 7));
  MoveSliderTo(window, 0);
  QCOMPARE(TickedSlots(window), QList<int>());
  MoveSliderTo(window, 1);

  QCOMPARE(TickedSlots(window), QList<int>({4, 8}));
  QCOMPARE(SelectedFinds(window), std::set<int>({11, 15}));

  ClickBox(Box(window, 3));  // and off again
  QCOMPARE(TickedSlots(window), QList<int>({8}));
  QCOMPARE(SelectedFinds(window), std::set<int>({15}));
}

void TPhotoBrowserTest::SelectAllAndDeselectAllActOnEveryFind() {
  TBrowserFixture card(Photos(20));
  TfrmMain& window = card.Window();
  std::set<int> all;
  for (int find = 0; find < 20; ++find) all.insert(find);

  Click(window, "btnSelectAll");
  QCOMPARE(SelectedFinds(window), all);
  QCOMPARE(TickedSlots(window), QList<int>({1, 2, 3, 4, 5, 6, 7, 8}));
  MoveSliderTo(window, 2);
  QCOMPARE(TickedSlots(window), QList<int>({1, 2, 3, 4}));

  Click(window, "btnDeselect");
  QCOMPARE(SelectedFinds(window), std::set<int>());
  QCOMPARE(ShownCaptions(window), QStringList({"File16", "File17", "File18", "File19"}));
  QCOMPARE(TickedSlots(window), QList<int>());
  MoveSliderTo(window, 0);
  QCOMPARE(TickedSlots(window), QList<int>());
}

void TPhotoBrowserTest::QuickSelectWithNoFindsDoesNothing() {
  TBrowserFixture card({});
  TfrmMain& window = card.Window();
  QCOMPARE(Child<QStackedWidget>(window, "pcMain")->currentWidget(),
           Child<QWidget>(window, "tsShowPhotos"));

  Click(window, "btnSelectAll");
  Click(window, "btnDeselect");

  QVERIFY(card.World.ErrorBoxes.empty());
  QVERIFY(window.RecoveredFiles.empty());
  QCOMPARE(ShownCaptions(window), QStringList());
}

void TPhotoBrowserTest::StatesSetByThePageAreNoClicks() {
  TBrowserFixture card(Photos(20));
  TfrmMain& window = card.Window();
  ClickBox(Box(window, 0));
  ClickBox(Box(window, 5));
  MoveSliderTo(window, 1);
  ClickBox(Box(window, 1));
  std::vector<std::unique_ptr<QSignalSpy>> clicks;
  for (int slot = 0; slot < kSlots; ++slot) {
    clicks.push_back(std::make_unique<QSignalSpy>(Box(window, slot), &QCheckBox::clicked));
  }

  // Every page change sets every shown box, ticked or not.
  MoveSliderTo(window, 2);
  MoveSliderTo(window, 0);
  QCOMPARE(TickedSlots(window), QList<int>({1, 6}));
  MoveSliderTo(window, 1);
  QCOMPARE(TickedSlots(window), QList<int>({2}));

  for (int slot = 0; slot < kSlots; ++slot) QCOMPARE(clicks[slot]->count(), 0);
  QCOMPARE(SelectedFinds(window), std::set<int>({0, 5, 9}));
}

// The second scan finds the same photos afresh while the slider stands on the last page
// of the first: the boxes the new first page sets must not carry ticks over.
void TPhotoBrowserTest::NewScanOpensUntickedOnItsFirstPage() {
  TBrowserFixture card(Photos(20));
  TfrmMain& window = card.Window();
  Click(window, "btnSelectAll");
  QTest::keyClick(Slider(window), Qt::Key_End);
  QCOMPARE(TickedSlots(window), QList<int>({1, 2, 3, 4}));

  Click(window, "btnRestart");
  card.Scan();

  QVERIFY(card.World.ErrorBoxes.empty());
  QCOMPARE(Child<QStackedWidget>(window, "pcMain")->currentWidget(),
           Child<QWidget>(window, "tsShowPhotos"));
  QCOMPARE(Slider(window)->value(), 0);
  QCOMPARE(ShownCaptions(window).first(), QString("File0"));
  QCOMPARE(TickedSlots(window), QList<int>());
  QCOMPARE(SelectedFinds(window), std::set<int>());
  // Straight back to the page the slider stood on before the scan.
  QTest::keyClick(Slider(window), Qt::Key_End);
  QCOMPARE(ShownCaptions(window), QStringList({"File16", "File17", "File18", "File19"}));
  QCOMPARE(TickedSlots(window), QList<int>());
  QCOMPARE(SelectedFinds(window), std::set<int>());
}

void TPhotoBrowserTest::FindWithNoPictureShowsTheErrorPicture() {
  TBrowserFixture card({Photo(0), NotAPhoto(), Photo(2)});
  TfrmMain& window = card.Window();
  QVERIFY(card.World.ErrorBoxes.empty());
  QCOMPARE(window.RecoveredFiles.size(), size_t(3));

  QCOMPARE(ShownCaptions(window), QStringList({"File0", "File1", "File2"}));
  QVERIFY(MeanDifference(SlotPicture(window, 1), ErrorPicture()) < 3.0);
  QVERIFY(MeanDifference(SlotPicture(window, 0), SourcePicture(0)) < kSamePicture);
  QVERIFY(MeanDifference(SlotPicture(window, 2), SourcePicture(2)) < kSamePicture);

  ClickBox(Box(window, 1));  // it can be ticked like any other
  QCOMPARE(SelectedFinds(window), std::set<int>({1}));
}

// A header claiming 13300 x 13300 at 4:4:4, as a damaged or crafted one may: decoding it
// would take a gigabyte, more than the page's memory, so it shows the error picture and
// the page's other photos show as usual.
void TPhotoBrowserTest::PhotoTooLargeForThePageShowsTheErrorPicture() {
  const std::vector<uint8_t> giant =
      fixtures::WithClaimedSize(fixtures::MakeJpeg({fixtures::TJpegKind::Progressive, kPhotoWidth,
                                                    kPhotoHeight, SeedOf(1), 90}),
                                13300, 13300, true);
  TBrowserFixture card({Photo(0), giant, Photo(2)});
  TfrmMain& window = card.Window();
  QVERIFY(card.World.ErrorBoxes.empty());
  QCOMPARE(ShownCaptions(window), QStringList({"File0", "File1", "File2"}));
  QVERIFY(MeanDifference(SlotPicture(window, 1), ErrorPicture()) < 3.0);
  QVERIFY(MeanDifference(SlotPicture(window, 0), SourcePicture(0)) < kSamePicture);
  QVERIFY(MeanDifference(SlotPicture(window, 2), SourcePicture(2)) < kSamePicture);
  ClickBox(Box(window, 1));
  QCOMPARE(SelectedFinds(window), std::set<int>({1}));
}

// A picture is decoded from its temporary file when its page or a page next to it is
// shown: a file that has gone since the scan (a cleaner of temporary folders) shows the
// error picture, and the page and its box work as usual. Page 2 is two pages from the
// first, so nothing of it is decoded before the file goes.
void TPhotoBrowserTest::TemporaryFileGoneAfterTheScanShowsTheErrorPicture() {
  TBrowserFixture card(Photos(20));
  TfrmMain& window = card.Window();
  QVERIFY(QFile::remove(QString::fromStdString(window.RecoveredFiles[17].FileName)));

  MoveSliderTo(window, 2);

  QVERIFY(card.World.ErrorBoxes.empty());
  QCOMPARE(ShownCaptions(window), QStringList({"File16", "File17", "File18", "File19"}));
  QVERIFY(MeanDifference(SlotPicture(window, 1), ErrorPicture()) < 3.0);
  QVERIFY(MeanDifference(SlotPicture(window, 0), SourcePicture(16)) < kSamePicture);
  ClickBox(Box(window, 1));
  QCOMPARE(SelectedFinds(window), std::set<int>({17}));
}

void TPhotoBrowserTest::TruncatedPhotoShowsWhatItHolds() {
  // A tall photo, so that its rows of blocks are many; its last third is lost and an end
  // marker follows what is left.
  constexpr int kTall = 160;
  std::vector<uint8_t> truncated = Photo(0, kTall);
  truncated.resize(truncated.size() * 2 / 3);
  truncated.push_back(0xFF);
  truncated.push_back(0xD9);
  TBrowserFixture card({truncated});
  TfrmMain& window = card.Window();
  QCOMPARE(window.RecoveredFiles.size(), size_t(1));
  QCOMPARE(window.RecoveredFiles[0].Size, uint32_t(truncated.size()));
  QCOMPARE(ShownCaptions(window), QStringList({"File0"}));

  const QImage shown = SlotPicture(window, 0);
  QVERIFY(MeanDifference(shown, ErrorPicture()) > 30.0);
  QVERIFY(MeanDifference(shown, SourcePicture(0, kTall), kSide / 4) < kSamePicture);
}

// A rebuilt page sets new pixmaps in its images; the page left as it was keeps them.
void TPhotoBrowserTest::SliderKeptAtItsPositionDoesNotRebuildThePage() {
  TBrowserFixture card(Photos(20));
  TfrmMain& window = card.Window();
  QSlider* slider = Slider(window);
  MoveSliderTo(window, 2);
  const qint64 shown = Image(window, 0)->pixmap().cacheKey();

  QTest::keyClick(slider, Qt::Key_End);    // already at the end
  QTest::keyClick(slider, Qt::Key_Right);  // cannot go further
  slider->setValue(2);
  QCOMPARE(Image(window, 0)->pixmap().cacheKey(), shown);

  // A real move there and back does rebuild it.
  QTest::keyClick(slider, Qt::Key_Left);
  QTest::keyClick(slider, Qt::Key_Right);
  QVERIFY(Image(window, 0)->pixmap().cacheKey() != shown);
  QCOMPARE(ShownCaptions(window), QStringList({"File16", "File17", "File18", "File19"}));
}

// While a page is on show its neighbours are decoded in the background: turning to one
// shows its thumbnails, the error picture included, without decoding them again, and the
// page left stays ready for the way back.
void TPhotoBrowserTest::NextPageIsReadyBeforeTheTurn() {
  std::vector<std::vector<uint8_t>> photos = Photos(28);
  photos[10] = fixtures::WithClaimedSize(
      fixtures::MakeJpeg({fixtures::TJpegKind::Progressive, kPhotoWidth, kPhotoHeight,
                          SeedOf(10), 90}),
      13300, 13300, true);
  TBrowserFixture card(photos);
  TfrmMain& window = card.Window();
  TThumbnailPages& pages = window.ThumbnailPages();
  QTRY_VERIFY(pages.Idle());
  QCOMPARE(pages.Decodes(), size_t(16));  // the page on show and the next

  MoveSliderTo(window, 1);

  QCOMPARE(ShownCaptions(window), QStringList({"File8", "File9", "File10", "File11", "File12",
                                               "File13", "File14", "File15"}));
  for (int slot = 0; slot < kSlots; ++slot) {
    const QImage expected = slot == 2 ? ErrorPicture() : SourcePicture(8 + slot);
    QVERIFY2(MeanDifference(SlotPicture(window, slot), expected) < (slot == 2 ? 3.0 : kSamePicture),
             qPrintable(QString("slot %1").arg(slot + 1)));
    QCOMPARE(pages.DecodesOf(size_t(8 + slot)), size_t(1));
  }
  QTRY_VERIFY(pages.Idle());
  QCOMPARE(pages.Decodes(), size_t(24));  // and then the one after

  MoveSliderTo(window, 0);
  MoveSliderTo(window, 2);
  QCOMPARE(ShownCaptions(window).first(), QString("File16"));
  QVERIFY(MeanDifference(SlotPicture(window, 7), SourcePicture(23)) < kSamePicture);
  QTRY_VERIFY(pages.Idle());
  for (size_t find = 0; find < 28; ++find) QCOMPARE(pages.DecodesOf(find), size_t(1));
}

namespace {

// The slider's handle, where the user grabs it.
QPoint HandleCentre(QSlider* slider) {
  QStyleOptionSlider option;
  option.initFrom(slider);
  option.orientation = slider->orientation();
  option.minimum = slider->minimum();
  option.maximum = slider->maximum();
  option.sliderPosition = slider->sliderPosition();
  option.sliderValue = slider->value();
  option.singleStep = slider->singleStep();
  option.pageStep = slider->pageStep();
  option.tickPosition = slider->tickPosition();
  option.tickInterval = slider->tickInterval();
  option.upsideDown = false;
  option.subControls = QStyle::SC_All;
  return slider->style()
      ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
      .center();
}

// Drags the handle, a few pixels at a time with no pause, until the slider stands at
// `position`; the button stays down.
void DragTo(QSlider* slider, QPoint& mouse, int position) {
  const int step = slider->value() < position ? 3 : -3;
  while (slider->value() != position && mouse.x() >= 0 && mouse.x() < slider->width()) {
    mouse.rx() += step;
    QTest::mouseMove(slider, mouse);
  }
}

}  // namespace

// Dragged across the card without stopping, the slider decodes nothing for the pages it
// passes; where it rests, or is let go, the page shows its thumbnails.
void TPhotoBrowserTest::FastDragDecodesOnlyWhereItStops() {
  TBrowserFixture card(Photos(80));
  TfrmMain& window = card.Window();
  TThumbnailPages& pages = window.ThumbnailPages();
  QSlider* slider = Slider(window);
  QCOMPARE(slider->maximum(), 10);
  QTRY_VERIFY(pages.Idle());
  auto decodedPages = [&] {
    QList<int> decoded;
    for (int page = 0; page <= 10; ++page)
      if (pages.DecodesOf(size_t(page) * kSlots) > 0) decoded << page;
    return decoded;
  };

  QPoint mouse = HandleCentre(slider);
  QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, mouse);
  DragTo(slider, mouse, 8);
  QCOMPARE(ShownCaptions(window).first(), QString("File64"));  // captions follow at once
  QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, mouse);

  QCOMPARE(slider->value(), 8);
  for (int slot = 0; slot < kSlots; ++slot)
    QVERIFY(MeanDifference(SlotPicture(window, slot), SourcePicture(64 + slot)) < kSamePicture);
  QTRY_VERIFY(pages.Idle());
  QCOMPARE(decodedPages(), QList<int>({0, 1, 7, 8, 9}));

  // Held still on a page, the drag shows it without being let go.
  mouse = HandleCentre(slider);
  QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, mouse);
  DragTo(slider, mouse, 4);
  QVERIFY(slider->isSliderDown());
  // The eight thumbnails are decoded side by side and may come in any order.
  auto showsPageFour = [&] {
    for (int slot = 0; slot < kSlots; ++slot) {
      if (Image(window, slot)->pixmap().isNull()) return false;
      if (MeanDifference(SlotPicture(window, slot), SourcePicture(32 + slot)) >= kSamePicture)
        return false;
    }
    return true;
  };
  QTRY_VERIFY(showsPageFour());
  QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, mouse);
  QTRY_VERIFY(pages.Idle());
  QCOMPARE(decodedPages(), QList<int>({0, 1, 3, 4, 5, 7, 8, 9}));
  for (size_t find = 0; find < 80; ++find) QVERIFY(pages.DecodesOf(find) <= 1);
}

QTEST_MAIN(TPhotoBrowserTest)
#include "PhotoBrowserTest.moc"
