// "Start Scan" on the real window over card images: the refusals and their order, the
// drive-letter and same-volume rules, an unreadable card, the found-files list and
// progress during the scan, the slider's range and a second scan replacing the first.

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <new>

#include "RoadFixture.h"
#include "scanner/StoredPhoto.h"
#include "support/MountInfoLine.h"

using namespace road;

namespace {

const QString kCannotWrite("Cannot Write To Output Folder ,Please Select A Writeable Folder");
const QString kNoDriveChosen("Please Select A Memory Stick");
const QString kDestinationOnCard(
    "You Cannot Use The Memory Stick As Recovered Folder, Please Select Another Drive");

const char* const kSlotBoxes[] = {"cbFile1", "cbfile2", "cbfile3", "cbfile4",
                                  "cbfile5", "cbfile6", "cbfile7", "cbfile8"};

// What a refused launch must leave as it was.
struct TLaunchState {
  QString Page;
  bool MainMenuEnabled;
  int FoundRows;
  size_t Finds;

  static TLaunchState Of(TfrmMain& window) {
    return {CurrentPage(window), Child<QPushButton>(window, "btnMainMenu")->isEnabled(),
            Child<QTableWidget>(window, "lvFoundFiles")->rowCount(), window.RecoveredFiles.size()};
  }
  bool operator==(const TLaunchState&) const = default;
};

// A card whose scan runs out of memory once it reads from sector `from` on.
class TMemoryRunningOut : public fixtures::TMemoryVolume {
 public:
  TMemoryRunningOut(const fixtures::TMemoryVolume& card, int64_t from)
      : fixtures::TMemoryVolume(card), From(from) {}
  bool ReadSectors(TDriveNumber drive, uint32_t start, uint32_t count,
                   uint8_t* destination) override {
    if (int64_t{start} + count > From) throw std::bad_alloc();
    return fixtures::TMemoryVolume::ReadSectors(drive, start, count, destination);
  }

 private:
  int64_t From;
};

// Restores the current folder, which the drive-letter cases change.
struct TCurrentFolder {
  QString Saved = QDir::currentPath();
  ~TCurrentFolder() { QDir::setCurrent(Saved); }
};

}  // namespace

class TScanLaunchTest : public QObject {
  Q_OBJECT

 private slots:
  void RefusalsComeInTheirOrderAndChangeNothing_data();
  void RefusalsComeInTheirOrderAndChangeNothing();
  void WriteTestLeavesAUsersCheckDatUntouched();
  void DriveLetterRootsAreComparedByFirstLetter_data();
  void DriveLetterRootsAreComparedByFirstLetter();
  void DestinationOnTheCardsMountIsRefused_data();
  void DestinationOnTheCardsMountIsRefused();
  void UnreadableCardIsRefusedWithTheFirstPageBack();
  void ListsFindsAndMovesProgressDuringTheScan();
  void SliderRangeFollowsTheNumberOfFinds_data();
  void SliderRangeFollowsTheNumberOfFinds();
  void SecondScanReplacesTheFirst();
  void AFailingCardIsToldAtTheEndOfTheScan_data();
  void AFailingCardIsToldAtTheEndOfTheScan();
  void AScanThatFailsLeavesTheWizardSound();
};

void TScanLaunchTest::RefusalsComeInTheirOrderAndChangeNothing_data() {
  // "missing", "empty", "writable", "on card" or "missing on card"
  QTest::addColumn<QString>("destination");
  QTest::addColumn<bool>("driveChosen");
  QTest::addColumn<QString>("refusal");
  QTest::newRow("missing folder, no drive: the write test comes first")
      << "missing" << false << kCannotWrite;
  QTest::newRow("missing folder, drive chosen") << "missing" << true << kCannotWrite;
  QTest::newRow("empty destination, no drive") << "empty" << false << kCannotWrite;
  QTest::newRow("empty destination, drive chosen") << "empty" << true << kCannotWrite;
  QTest::newRow("writable folder, no drive") << "writable" << false << kNoDriveChosen;
  QTest::newRow("folder on the card, no drive") << "on card" << false << kNoDriveChosen;
  QTest::newRow("folder on the card, card chosen") << "on card" << true << kDestinationOnCard;
  // Refused before the write test, which would otherwise put its file onto the card.
  QTest::newRow("missing folder on the card, card chosen")
      << "missing on card" << true << kDestinationOnCard;
}

void TScanLaunchTest::RefusalsComeInTheirOrderAndChangeNothing() {
  QFETCH(QString, destination);
  QFETCH(bool, driveChosen);
  QFETCH(QString, refusal);
  TRoad road;
  const TCard card = MakeCard(road.Scratch.Path("card.img"), 3);
  const std::string mountPoint = road.Scratch.Folder("media/CARD");
  const std::string mountTable = road.Scratch.Path("mounts");
  WriteText(mountTable, fixtures::MountInfoLine(card.Path, mountPoint));
  TfrmMain& window = road.Open({{card.Path, "card"}}, mountTable);
  const std::string writable = road.Scratch.Folder("out");
  const std::string onCard = road.Scratch.Folder("media/CARD/DCIM");
  const std::string missing = road.Scratch.Path("no-such-folder");
  const std::string missingOnCard = road.Scratch.Path("media/CARD/no-such-folder");
  const std::string chosen = destination == "missing"           ? missing
                             : destination == "writable"        ? writable
                             : destination == "on card"         ? onCard
                             : destination == "missing on card" ? missingOnCard
                                                                : std::string();
  TypeOutputFolder(window, QString::fromStdString(chosen));
  if (driveChosen) ChooseDrive(window, 0);
  const TLaunchState before = TLaunchState::Of(window);

  Click(window, "btnScan");

  QCOMPARE(road.World.ErrorBoxes.size(), size_t(1));
  QCOMPARE(road.World.ErrorBoxes[0].Caption, QString("Error"));
  QCOMPARE(road.World.ErrorBoxes[0].Text, refusal);
  QVERIFY(TLaunchState::Of(window) == before);
  QCOMPARE(CurrentPage(window), QString("tsSelectDrive"));
  QVERIFY(!std::filesystem::exists(missing));
  QCOMPARE(FolderNames(writable), QStringList());  // the test file is gone again
  QCOMPARE(FolderNames(onCard), QStringList());
}

void TScanLaunchTest::WriteTestLeavesAUsersCheckDatUntouched() {
  TRoad road;
  const TCard card = MakeCard(road.Scratch.Path("card.img"), 2);
  TfrmMain& window = road.Open({{card.Path, "card"}});
  const std::string out = road.Scratch.Folder("out");
  WriteText(out + "/check.DAT", "the user's own notes");
  TypeOutputFolder(window, QString::fromStdString(out));

  // No drive: the write test must pass to reach the second refusal.
  Click(window, "btnScan");
  QCOMPARE(road.World.ErrorBoxes.size(), size_t(1));
  QCOMPARE(road.World.ErrorBoxes[0].Text, kNoDriveChosen);

  // And a whole scan with the drive chosen.
  ChooseDrive(window, 0);
  Click(window, "btnScan");
  QCOMPARE(road.World.ErrorBoxes.size(), size_t(1));
  QCOMPARE(CurrentPage(window), QString("tsShowPhotos"));
  QCOMPARE(window.RecoveredFiles.size(), size_t(2));

  const std::vector<uint8_t> kept = ReadBytes(out + "/check.DAT");
  QCOMPARE(std::string(kept.begin(), kept.end()), std::string("the user's own notes"));
  QCOMPARE(FolderNames(out), QStringList({"check.DAT"}));
}

void TScanLaunchTest::DriveLetterRootsAreComparedByFirstLetter_data() {
  QTest::addColumn<QString>("root");
  QTest::addColumn<QString>("destination");
  QTest::addColumn<bool>("refused");
  QTest::newRow("lower-case e against E") << "e:\\"
                                          << "E:\\photos" << true;
  QTest::newRow("E against lower-case e") << "E:\\"
                                          << "e:\\photos" << true;
  QTest::newRow("E against a relative folder starting with E") << "E:\\"
                                                               << "Eout" << true;
  QTest::newRow("E against F") << "E:\\"
                               << "F:\\photos" << false;
  QTest::newRow("e against a relative folder starting with f") << "e:\\"
                                                               << "fout" << false;
}

// On this system "E:\photos" is a folder's name like any other, relative to the current
// folder, so the write test passes and the first-letter rule alone decides. An accepted
// root names no drive here, so the launch goes on to the scanner, which cannot read it.
void TScanLaunchTest::DriveLetterRootsAreComparedByFirstLetter() {
  QFETCH(QString, root);
  QFETCH(QString, destination);
  QFETCH(bool, refused);
  TRoad road;
  TCurrentFolder restore;
  QVERIFY(QDir::setCurrent(QString::fromStdString(road.Scratch.Folder("cwd"))));
  QVERIFY(QDir().mkdir(destination));
  TfrmMain& window = road.Open({{root.toStdString(), "card"}});
  TypeOutputFolder(window, destination);
  ChooseDrive(window, 0);

  Click(window, "btnScan");

  QCOMPARE(road.World.ErrorBoxes.size(), size_t(1));
  QCOMPARE(road.World.ErrorBoxes[0].Caption, QString("Error"));
  if (refused) {
    QCOMPARE(road.World.ErrorBoxes[0].Text, kDestinationOnCard);
  } else {
    QVERIFY2(road.World.ErrorBoxes[0].Text.startsWith("Cannot read drive " + root + ": "),
             qPrintable(road.World.ErrorBoxes[0].Text));
  }
  QCOMPARE(CurrentPage(window), QString("tsSelectDrive"));
  QCOMPARE(FolderNames(destination.toStdString()), QStringList());
}

void TScanLaunchTest::DestinationOnTheCardsMountIsRefused_data() {
  QTest::addColumn<QString>("destination");  // relative to the scratch folder
  QTest::addColumn<bool>("refused");
  QTest::newRow("a folder under the mount point") << "media/CARD/DCIM" << true;
  QTest::newRow("the mount point itself") << "media/CARD" << true;
  QTest::newRow("under it by way of ..") << "elsewhere/../media/CARD/DCIM" << true;
  QTest::newRow("under it by way of a link") << "link-to-card" << true;
  QTest::newRow("a sibling whose name starts the same") << "media/CARD2" << false;
  QTest::newRow("a folder elsewhere") << "elsewhere" << false;
}

void TScanLaunchTest::DestinationOnTheCardsMountIsRefused() {
  QFETCH(QString, destination);
  QFETCH(bool, refused);
  TRoad road;
  const TCard card = MakeCard(road.Scratch.Path("card.img"), 3);
  const std::string mountPoint = road.Scratch.Folder("media/CARD");
  road.Scratch.Folder("media/CARD/DCIM");
  road.Scratch.Folder("media/CARD2");
  road.Scratch.Folder("elsewhere");
  std::filesystem::create_directory_symlink(mountPoint + "/DCIM",
                                            road.Scratch.Path("link-to-card"));
  const std::string mountTable = road.Scratch.Path("mounts");
  WriteText(mountTable, fixtures::MountInfoLine("proc", "/proc", "proc") +
                            fixtures::MountInfoLine(card.Path, mountPoint, "vfat", "rw,nosuid"));
  TfrmMain& window = road.Open({{"/dev/sdz9", "another card"}, {card.Path, "card"}}, mountTable);
  TypeOutputFolder(window, QString::fromStdString(road.Scratch.Path(destination.toStdString())));
  ChooseDrive(window, 1);

  Click(window, "btnScan");

  if (refused) {
    QCOMPARE(road.World.ErrorBoxes.size(), size_t(1));
    QCOMPARE(road.World.ErrorBoxes[0].Text, kDestinationOnCard);
    QCOMPARE(CurrentPage(window), QString("tsSelectDrive"));
  } else {
    QCOMPARE(road.World.ErrorBoxes.size(), size_t(0));
    QCOMPARE(CurrentPage(window), QString("tsShowPhotos"));
    QCOMPARE(window.RecoveredFiles.size(), size_t(3));
  }
}

// A first road is walked to its end, so that "Main Menu" is enabled and the lists are full;
// the unreadable card must leave all of it as it was.
// The progress page shows before the card is opened; the refusal brings the first page
// back with the last scan's finds, and only the found-files rows emptied.
void TScanLaunchTest::UnreadableCardIsRefusedWithTheFirstPageBack() {
  TRoad road;
  const TCard card = MakeCard(road.Scratch.Path("card.img"), 3);
  const std::string gone = road.Scratch.Path("removed-card.img");
  TfrmMain& window = road.Open({{card.Path, "card"}, {gone, "removed card"}});
  TypeOutputFolder(window, QString::fromStdString(road.Scratch.Folder("out")));
  ChooseDrive(window, 0);
  Click(window, "btnScan");
  ClickSlot(window, 1);
  Click(window, "btnRecover");
  Click(window, "btnMainMenu");
  QCOMPARE(CurrentPage(window), QString("tsSelectDrive"));
  QVERIFY(road.World.ErrorBoxes.empty());
  ChooseDrive(window, 1);
  const TLaunchState before = TLaunchState::Of(window);
  QVERIFY(before.MainMenuEnabled);

  Click(window, "btnScan");

  QCOMPARE(road.World.ErrorBoxes.size(), size_t(1));
  QCOMPARE(road.World.ErrorBoxes[0].Caption, QString("Error"));
  const QString text = road.World.ErrorBoxes[0].Text;
  QVERIFY2(text.startsWith(QString::fromStdString("Cannot read drive " + gone + ": ")),
           qPrintable(text));
  QVERIFY2(text.contains("No such file or directory"), qPrintable(text));
  TLaunchState after = TLaunchState::Of(window);
  QCOMPARE(after.FoundRows, 0);
  after.FoundRows = before.FoundRows;
  QVERIFY(after == before);
}

// The card is large enough for the scan to take a while, so that a timer sees the
// window during it: the progress page, "Main Menu" off, the previous scan's rows gone.
void TScanLaunchTest::ListsFindsAndMovesProgressDuringTheScan() {
  TRoad road;
  const TCard before = MakeCard(road.Scratch.Path("before.img"), 12, 2);
  const TCard card = MakeCard(road.Scratch.Path("card.img"), 10, 1, int64_t{256} << 20);
  TfrmMain& window = road.Open({{before.Path, "before"}, {card.Path, "card"}});
  TypeOutputFolder(window, QString::fromStdString(road.Scratch.Folder("out")));
  ChooseDrive(window, 0);
  Click(window, "btnScan");
  Click(window, "btnRestart");
  ChooseDrive(window, 1);

  struct TSample {
    QString Page;
    bool MainMenuEnabled;
    int Rows;
    int Progress;
  };
  std::vector<TSample> samples;
  auto* found = Child<QTableWidget>(window, "lvFoundFiles");
  auto* progress = Child<QProgressBar>(window, "pbProgress");
  QTimer watch;
  watch.setInterval(5);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    samples.push_back({CurrentPage(window), Child<QPushButton>(window, "btnMainMenu")->isEnabled(),
                       found->rowCount(), progress->value()});
  });
  watch.start();
  Click(window, "btnScan");
  watch.stop();

  QVERIFY2(samples.size() >= 2, "the scan let no window messages run");
  for (size_t i = 0; i < samples.size(); ++i) {
    QCOMPARE(samples[i].Page, QString("tsInProgress"));
    QVERIFY(!samples[i].MainMenuEnabled);
    QVERIFY(samples[i].Rows <= 10);
    if (i > 0) QVERIFY(samples[i].Progress >= samples[i - 1].Progress);
  }
  QCOMPARE(CurrentPage(window), QString("tsShowPhotos"));
  QCOMPARE(progress->value(), progress->maximum());
  QVERIFY(progress->maximum() > 0);
  QCOMPARE(found->rowCount(), 10);
  for (int row = 0; row < 10; ++row) {
    QCOMPARE(RowTexts(window, "lvFoundFiles", row),
             QStringList({QString::number(row + 1), "JPEG", "RAW",
                          QString::number(card.Photos[row].size())}));
  }
}

void TScanLaunchTest::SliderRangeFollowsTheNumberOfFinds_data() {
  QTest::addColumn<int>("finds");
  QTest::addColumn<int>("maximum");
  QTest::addColumn<int>("slotsShown");
  QTest::newRow("none") << 0 << 0 << 0;
  QTest::newRow("seven") << 7 << 0 << 7;
  QTest::newRow("eight") << 8 << 1 << 8;
  QTest::newRow("nine") << 9 << 1 << 8;
}

void TScanLaunchTest::SliderRangeFollowsTheNumberOfFinds() {
  QFETCH(int, finds);
  QFETCH(int, maximum);
  QFETCH(int, slotsShown);
  TRoad road;
  const TCard card = MakeCard(road.Scratch.Path("card.img"), static_cast<size_t>(finds));
  TfrmMain& window = road.Open({{card.Path, "card"}});
  TypeOutputFolder(window, QString::fromStdString(road.Scratch.Folder("out")));
  ChooseDrive(window, 0);

  Click(window, "btnScan");

  QVERIFY(road.World.ErrorBoxes.empty());
  QCOMPARE(CurrentPage(window), QString("tsShowPhotos"));
  QCOMPARE(window.RecoveredFiles.size(), size_t(finds));
  QCOMPARE(window.Thumbnails.size(), size_t(finds));
  auto* slider = Child<QSlider>(window, "tbAllPhotos");
  QCOMPARE(slider->minimum(), 0);
  QCOMPARE(slider->maximum(), maximum);
  QCOMPARE(slider->value(), 0);
  for (int slot = 0; slot < 8; ++slot) {
    auto* box = Child<QCheckBox>(window, kSlotBoxes[slot]);
    auto* image = Child<QLabel>(window, qPrintable(QString("imgPreview%1").arg(slot + 1)));
    const bool shown = slot < slotsShown;
    QCOMPARE(!box->isHidden(), shown);
    QCOMPARE(!image->pixmap().isNull(), shown);
    if (shown) QCOMPARE(box->text(), QString("File%1").arg(slot));
  }
}

void TScanLaunchTest::SecondScanReplacesTheFirst() {
  TRoad road;
  const TCard first = MakeCard(road.Scratch.Path("first.img"), 10, 1);
  const TCard second = MakeCard(road.Scratch.Path("second.img"), 3, 2);
  TfrmMain& window = road.Open({{first.Path, "first"}, {second.Path, "second"}});
  TypeOutputFolder(window, QString::fromStdString(road.Scratch.Folder("out")));
  ChooseDrive(window, 0);
  Click(window, "btnScan");
  auto* slider = Child<QSlider>(window, "tbAllPhotos");
  QCOMPARE(slider->maximum(), 1);
  slider->setValue(1);  // the user looks at the second page
  Click(window, "btnSelectAll");
  Click(window, "btnRestart");
  ChooseDrive(window, 1);

  Click(window, "btnScan");

  QVERIFY(road.World.ErrorBoxes.empty());
  QCOMPARE(CurrentPage(window), QString("tsShowPhotos"));
  QCOMPARE(window.RecoveredFiles.size(), size_t(3));
  QCOMPARE(window.Thumbnails.size(), size_t(3));
  QCOMPARE(slider->maximum(), 0);
  QCOMPARE(slider->value(), 0);
  auto* found = Child<QTableWidget>(window, "lvFoundFiles");
  QCOMPARE(found->rowCount(), 3);
  for (int find = 0; find < 3; ++find) {
    QVERIFY(!window.RecoveredFiles[find].Selected);
    QCOMPARE(RowTexts(window, "lvFoundFiles", find),
             QStringList({QString::number(find + 1), "JPEG", "RAW",
                          QString::number(second.Photos[find].size())}));
    // The temporary file holds the second card's photo, stored with its top bits flipped.
    std::vector<uint8_t> stored = ReadBytes(window.RecoveredFiles[find].FileName);
    FlipTopBits(stored.data(), stored.size());
    QVERIFY(stored == second.Photos[find]);
    QVERIFY(Child<QCheckBox>(window, kSlotBoxes[find])->isHidden() == false);
    QVERIFY(!Child<QCheckBox>(window, kSlotBoxes[find])->isChecked());
  }
  QVERIFY(Child<QCheckBox>(window, kSlotBoxes[3])->isHidden());
}

void TScanLaunchTest::AFailingCardIsToldAtTheEndOfTheScan_data() {
  QTest::addColumn<QString>("failure");  // "inside photo 1" or "stops answering"
  QTest::addColumn<int>("finds");
  QTest::addColumn<QString>("message");
  QTest::newRow("two unreadable sectors inside photo 1")
      << "inside photo 1" << 3
      << "2 sectors of the card could not be read. These photos lie on them and are damaged: "
         "File1.";
  QTest::newRow("a card that stops answering after its photos")
      << "stops answering" << 3
      << "The card stopped responding during the scan: the rest of it could not be read. "
         "98303 sectors of the card could not be read. No photo found lies on them.";
}

// The card image read through a failing volume: the scan goes on, the found-files row of a
// damaged find says so, and the user learns at the end what could not be read.
void TScanLaunchTest::AFailingCardIsToldAtTheEndOfTheScan() {
  QFETCH(QString, failure);
  QFETCH(int, finds);
  QFETCH(QString, message);
  TRoad road;
  const TCard card = MakeCard(road.Scratch.Path("card.img"), 3);
  fixtures::TMemoryVolume volume = CardVolume(card, int64_t{128} << 20);
  if (failure == "inside photo 1") {
    const int64_t photo1 = PhotoOffset(card, 1) / 512;
    volume.MakeUnreadable(photo1 + 1, photo1 + 3);
  } else {
    volume.StopAnsweringFrom(int64_t{96} << 20 >> 9);  // reached by the third window
  }
  ReadThrough(road, volume);
  TfrmMain& window = road.Open({{card.Path, "card"}});
  TypeOutputFolder(window, QString::fromStdString(road.Scratch.Folder("out")));
  ChooseDrive(window, 0);

  Click(window, "btnScan");

  QCOMPARE(CurrentPage(window), QString("tsShowPhotos"));
  QCOMPARE(window.RecoveredFiles.size(), size_t(finds));
  QCOMPARE(road.World.ErrorBoxes.size(), size_t(1));
  QCOMPARE(road.World.ErrorBoxes[0].Caption, QString("Error"));
  QCOMPARE(road.World.ErrorBoxes[0].Text, message);
  TNoMessagePump pump;
  for (int row = 0; row < finds; ++row) {
    const bool damaged = failure == "inside photo 1" && row == 1;
    QCOMPARE(RowTexts(window, "lvFoundFiles", row)[2],
             damaged ? QString("RAW (damaged: unreadable sectors)") : QString("RAW"));
    if (!damaged) {
      QVERIFY(ReadStoredPhoto(window.RecoveredFiles[row].FileName, pump) == card.Photos[row]);
    }
  }
}

// A scan that fails part way (out of memory here) is told, leaves no "Stop" for the scanner
// it took down, and leaves the wizard on its first page, where the next scan runs.
void TScanLaunchTest::AScanThatFailsLeavesTheWizardSound() {
  TRoad road;
  const TCard card = MakeCard(road.Scratch.Path("card.img"), 3);
  const fixtures::TMemoryVolume volume = CardVolume(card, int64_t{128} << 20);
  road.World.OpenVolume = [volume](const std::string&) {
    return std::make_unique<TMemoryRunningOut>(volume, int64_t{96} << 20 >> 9);
  };
  TfrmMain& window = road.Open({{card.Path, "card"}});
  TypeOutputFolder(window, QString::fromStdString(road.Scratch.Folder("out")));
  ChooseDrive(window, 0);

  Click(window, "btnScan");

  QCOMPARE(road.World.ErrorBoxes.size(), size_t(1));
  QCOMPARE(CurrentPage(window), QString("tsSelectDrive"));
  QVERIFY(!Child<QPushButton>(window, "btnStop")->isEnabled());
  QVERIFY(Child<QPushButton>(window, "btnScan")->isEnabled());

  ReadThrough(road, volume);
  Click(window, "btnScan");

  QCOMPARE(CurrentPage(window), QString("tsShowPhotos"));
  QCOMPARE(window.RecoveredFiles.size(), size_t(3));
  QCOMPARE(road.World.ErrorBoxes.size(), size_t(1));
}

QTEST_MAIN(TScanLaunchTest)
#include "ScanLaunchTest.moc"
