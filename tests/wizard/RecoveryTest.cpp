// "Recover" on the real window after a real scan of a card image: the ticked finds written
// byte for byte under their find indexes, the list and progress of the recovery page, and
// the files of the user's that a recovery must never overwrite.

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <unistd.h>

#include <filesystem>

#include "RoadFixture.h"
#include "support/MountInfoLine.h"
#include "tools/fixtures/CameraCard.h"

using namespace road;

namespace {

// Scans the card into `out` through the window, as far as the photo page.
TfrmMain& ScanCard(TRoad& road, const TCard& card, const std::string& out) {
  TfrmMain& window = road.Open({{card.Path, "card"}});
  TypeOutputFolder(window, QString::fromStdString(out));
  ChooseDrive(window, 0);
  Click(window, "btnScan");
  if (CurrentPage(window) != "tsShowPhotos") qFatal("the scan did not reach the photo page");
  return window;
}

int RecoveredRows(TfrmMain& window) {
  return Child<QTableWidget>(window, "lvRecovering")->rowCount();
}

bool MainMenuEnabled(TfrmMain& window) {
  return Child<QPushButton>(window, "btnMainMenu")->isEnabled();
}

}  // namespace

class TRecoveryTest : public QObject {
  Q_OBJECT

 private slots:
  void WritesTheTickedFindsByteForByteUnderTheirIndexes();
  void DestinationEndingInASeparator();
  void NothingToWrite_data();
  void NothingToWrite();
  void SecondRecoveryKeepsTheFirstsRowsAndReplacesItsOwnPhotos();
  void ADifferentFileWithThePhotosNameIsKept();
  void AFindNotKeptWholeComesFromTheCard();
  void AFindNotKeptWholeIsMarkedAndTheUserToldWhenTheCardIsGone();
  void AFailedRecoveryGoesOnIntoAnotherFolder();
  void AFailedRecoveryRefusesTheCardAsTheNewFolder();
  void AFindOnUnreadableSectorsIsMarkedAndTheUserTold();
  void APhotoInPiecesIsPutTogetherAndItsRowsSaySo();
  void APhotoWhoseNextPieceLiesFarOnHasItsRowShownAnew();
};

void TRecoveryTest::WritesTheTickedFindsByteForByteUnderTheirIndexes() {
  TRoad road;
  const TCard card = MakeCard(road.Scratch.Path("card.img"), 10);
  const std::string out = road.Scratch.Folder("out");
  TfrmMain& window = ScanCard(road, card, out);
  QVERIFY(!MainMenuEnabled(window));
  ClickSlot(window, 1);
  ClickSlot(window, 4);
  ClickSlot(window, 8);

  Click(window, "btnRecover");

  QVERIFY(road.World.ErrorBoxes.empty());
  QCOMPARE(CurrentPage(window), QString("tsSavePhotos"));
  QCOMPARE(FolderNames(out),
           QStringList({"RECOVEREDPHOTO0.jpg", "RECOVEREDPHOTO3.jpg", "RECOVEREDPHOTO7.jpg"}));
  QCOMPARE(RecoveredRows(window), 3);
  const int finds[] = {0, 3, 7};
  for (int row = 0; row < 3; ++row) {
    const std::string path = out + "/RECOVEREDPHOTO" + std::to_string(finds[row]) + ".jpg";
    QCOMPARE(RowTexts(window, "lvRecovering", row),
             QStringList({QString::number(finds[row]), QString::fromStdString(path)}));
    QVERIFY2(ReadBytes(path) == card.Photos[finds[row]], path.c_str());
  }
  auto* progress = Child<QProgressBar>(window, "pbRecoverProgress");
  QCOMPARE(progress->minimum(), 0);
  QCOMPARE(progress->maximum(), 9);
  QCOMPARE(progress->value(), 9);
  QVERIFY(MainMenuEnabled(window));
  Click(window, "btnMainMenu");
  QCOMPARE(CurrentPage(window), QString("tsSelectDrive"));
}

void TRecoveryTest::DestinationEndingInASeparator() {
  TRoad road;
  const TCard card = MakeCard(road.Scratch.Path("card.img"), 2);
  const std::string out = road.Scratch.Folder("out");
  TfrmMain& window = ScanCard(road, card, out + "/");
  Click(window, "btnSelectAll");
  QVERIFY(Child<QCheckBox>(window, "cbFile1")->isChecked());
  QVERIFY(Child<QCheckBox>(window, "cbfile2")->isChecked());
  QVERIFY(Child<QCheckBox>(window, "cbfile3")->isHidden());

  Click(window, "btnRecover");

  QVERIFY(road.World.ErrorBoxes.empty());
  QCOMPARE(RecoveredRows(window), 2);
  for (int find = 0; find < 2; ++find) {
    const std::string path = out + "//RECOVEREDPHOTO" + std::to_string(find) + ".jpg";
    QCOMPARE(RowTexts(window, "lvRecovering", find)[1], QString::fromStdString(path));
    // A name too long for its column can be read whole.
    QCOMPARE(Child<QTableWidget>(window, "lvRecovering")->item(find, 1)->toolTip(),
             QString::fromStdString(path));
    QVERIFY(ReadBytes(path) == card.Photos[find]);
  }
}

void TRecoveryTest::NothingToWrite_data() {
  QTest::addColumn<int>("finds");
  QTest::addColumn<QString>("told");
  QTest::newRow("no finds") << 0 << "No photos were found on this card";
  QTest::newRow("three finds, none ticked") << 3 << "No photo is ticked";
}

// Said in words, and the photo page stays for the user to tick or go back.
void TRecoveryTest::NothingToWrite() {
  QFETCH(int, finds);
  QFETCH(QString, told);
  TRoad road;
  const TCard card = MakeCard(road.Scratch.Path("card.img"), static_cast<size_t>(finds));
  const std::string out = road.Scratch.Folder("out");
  TfrmMain& window = ScanCard(road, card, out);

  Click(window, "btnRecover");

  QCOMPARE(road.World.ErrorBoxes.size(), size_t(1));
  QCOMPARE(road.World.ErrorBoxes[0].Caption, QString("Error"));
  QVERIFY2(road.World.ErrorBoxes[0].Text.startsWith(told),
           qPrintable(road.World.ErrorBoxes[0].Text));
  QCOMPARE(CurrentPage(window), QString("tsShowPhotos"));
  QCOMPARE(RecoveredRows(window), 0);
  QCOMPARE(FolderNames(out), QStringList());
  QVERIFY(!MainMenuEnabled(window));
}

// The same card scanned again into the same folder: the photos written the first time
// are the very same bytes, so they are replaced rather than written beside themselves.
void TRecoveryTest::SecondRecoveryKeepsTheFirstsRowsAndReplacesItsOwnPhotos() {
  TRoad road;
  const TCard card = MakeCard(road.Scratch.Path("card.img"), 4);
  const std::string out = road.Scratch.Folder("out");
  TfrmMain& window = ScanCard(road, card, out);
  ClickSlot(window, 1);
  ClickSlot(window, 2);
  Click(window, "btnRecover");
  Click(window, "btnMainMenu");
  Click(window, "btnScan");
  QCOMPARE(CurrentPage(window), QString("tsShowPhotos"));
  ClickSlot(window, 2);
  ClickSlot(window, 3);

  Click(window, "btnRecover");

  QVERIFY(road.World.ErrorBoxes.empty());
  QCOMPARE(RecoveredRows(window), 4);
  const char* numbers[] = {"0", "1", "1", "2"};
  for (int row = 0; row < 4; ++row) {
    QCOMPARE(RowTexts(window, "lvRecovering", row),
             QStringList({numbers[row], QString::fromStdString(out + "/RECOVEREDPHOTO" +
                                                               numbers[row] + ".jpg")}));
  }
  QCOMPARE(FolderNames(out),
           QStringList({"RECOVEREDPHOTO0.jpg", "RECOVEREDPHOTO1.jpg", "RECOVEREDPHOTO2.jpg"}));
  for (int find = 0; find < 3; ++find) {
    QVERIFY(ReadBytes(out + "/RECOVEREDPHOTO" + std::to_string(find) + ".jpg") ==
            card.Photos[find]);
  }
}

void TRecoveryTest::ADifferentFileWithThePhotosNameIsKept() {
  TRoad road;
  const TCard card = MakeCard(road.Scratch.Path("card.img"), 5);
  const std::string out = road.Scratch.Folder("out");
  WriteText(out + "/RECOVEREDPHOTO3.jpg", "last year's photo");
  WriteText(out + "/RECOVEREDPHOTO4.jpg", "another one");
  WriteText(out + "/RECOVEREDPHOTO4 (2).jpg", "and its copy");
  TfrmMain& window = ScanCard(road, card, out);
  ClickSlot(window, 4);
  ClickSlot(window, 5);

  Click(window, "btnRecover");

  QVERIFY(road.World.ErrorBoxes.empty());
  const std::string third = out + "/RECOVEREDPHOTO3 (2).jpg";
  const std::string fourth = out + "/RECOVEREDPHOTO4 (3).jpg";
  QCOMPARE(RowTexts(window, "lvRecovering", 0), QStringList({"3", QString::fromStdString(third)}));
  QCOMPARE(RowTexts(window, "lvRecovering", 1), QStringList({"4", QString::fromStdString(fourth)}));
  QVERIFY(ReadBytes(third) == card.Photos[3]);
  QVERIFY(ReadBytes(fourth) == card.Photos[4]);
  const auto text = [](const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
  };
  QCOMPARE(text(out + "/RECOVEREDPHOTO3.jpg"), std::string("last year's photo"));
  QCOMPARE(text(out + "/RECOVEREDPHOTO4.jpg"), std::string("another one"));
  QCOMPARE(text(out + "/RECOVEREDPHOTO4 (2).jpg"), std::string("and its copy"));
  QCOMPARE(FolderNames(out).size(), 5);
}

// The destination goes away after the first photo (a stick pulled out): the file error is
// shown, the photo written stays listed, and the user picks another folder, into which
// "Recover" writes the same ticked photos without a new scan.
void TRecoveryTest::AFailedRecoveryGoesOnIntoAnotherFolder() {
  TRoad road;
  const TCard card = MakeCard(road.Scratch.Path("card.img"), 3);
  const std::string out = road.Scratch.Folder("out");
  const std::string pulled = road.Scratch.Path("pulled-out");
  const std::string second = road.Scratch.Folder("second");
  TfrmMain& window = ScanCard(road, card, out);
  Click(window, "btnSelectAll");
  auto* rows = Child<QTableWidget>(window, "lvRecovering")->model();
  const auto pullOut = QObject::connect(rows, &QAbstractItemModel::rowsInserted, [&] {
    if (rows->rowCount() == 1) std::filesystem::rename(out, pulled);
  });
  road.World.FolderDialogAnswer = second;

  Click(window, "btnRecover");
  QObject::disconnect(pullOut);

  QCOMPARE(road.World.ErrorBoxes.size(), size_t(1));
  QCOMPARE(road.World.ErrorBoxes[0].Caption, QString("Diruruzuz"));
  QVERIFY2(
      road.World.ErrorBoxes[0].Text.contains(QString::fromStdString(out + "/RECOVEREDPHOTO1.jpg")),
      qPrintable(road.World.ErrorBoxes[0].Text));
  QCOMPARE(RecoveredRows(window), 1);
  QVERIFY(ReadBytes(pulled + "/RECOVEREDPHOTO0.jpg") == card.Photos[0]);
  QCOMPARE(road.World.FolderDialogs.size(), size_t(1));
  QCOMPARE(road.World.FolderDialogs[0].Title, std::string("The photos could not all be written there. Select another folder for them"));
  QVERIFY2(road.World.ErrorBoxes[0].Text.contains(
               "The folder is gone (was its drive taken out?): choose another folder."),
           qPrintable(road.World.ErrorBoxes[0].Text));
  QCOMPARE(CurrentPage(window), QString("tsShowPhotos"));
  QCOMPARE(Child<QLineEdit>(window, "txtOutputFolder")->text(), QString::fromStdString(second));
  QVERIFY(MainMenuEnabled(window));

  Click(window, "btnRecover");

  QCOMPARE(road.World.ErrorBoxes.size(), size_t(1));
  QCOMPARE(CurrentPage(window), QString("tsSavePhotos"));
  QCOMPARE(RecoveredRows(window), 4);
  for (int find = 0; find < 3; ++find) {
    const std::string path = second + "/RECOVEREDPHOTO" + std::to_string(find) + ".jpg";
    QCOMPARE(RowTexts(window, "lvRecovering", 1 + find)[1], QString::fromStdString(path));
    QVERIFY(ReadBytes(path) == card.Photos[find]);
  }
}

// Cancelling the folder dialog keeps the destination, so that "Recover" may try it again
// once the user has made room there; a folder on the card itself is refused.
void TRecoveryTest::AFailedRecoveryRefusesTheCardAsTheNewFolder() {
  TRoad road;
  const TCard card = MakeCard(road.Scratch.Path("card.img"), 2);
  const std::string out = road.Scratch.Folder("out");
  const std::string mountPoint = road.Scratch.Folder("media/CARD");
  const std::string mountTable = road.Scratch.Path("mounts");
  WriteText(mountTable, fixtures::MountInfoLine(card.Path, mountPoint));
  TfrmMain& window = road.Open({{card.Path, "card"}}, mountTable);
  TypeOutputFolder(window, QString::fromStdString(out));
  ChooseDrive(window, 0);
  Click(window, "btnScan");
  Click(window, "btnSelectAll");
  std::filesystem::remove(out);
  road.World.FolderDialogAnswer = mountPoint;

  Click(window, "btnRecover");

  QCOMPARE(road.World.ErrorBoxes.size(), size_t(2));
  QCOMPARE(road.World.ErrorBoxes[1].Text, QString("You Cannot Use The Memory Stick As Recovered "
                                                  "Folder, Please Select Another Drive"));
  QCOMPARE(Child<QLineEdit>(window, "txtOutputFolder")->text(), QString::fromStdString(out));
  QCOMPARE(CurrentPage(window), QString("tsShowPhotos"));
  QCOMPARE(FolderNames(mountPoint), QStringList());
}

// The scan cannot keep find 1 (a folder stands where its temporary file goes, as a full
// temporary folder would refuse it): while the card is there, its thumbnail and its photo
// come from the card, whole.
void TRecoveryTest::AFindNotKeptWholeComesFromTheCard() {
  TRoad road;
  const TCard card = MakeCard(road.Scratch.Path("card.img"), 3);
  const std::string out = road.Scratch.Folder("out");
  BlockTemporaryFile(road, 1);
  TfrmMain& window = ScanCard(road, card, out);
  QVERIFY(!window.RecoveredFiles[1].Stored);
  QCOMPARE(window.Thumbnails[1].Width(), 72);  // the photo's own, not the error picture
  Click(window, "btnSelectAll");

  Click(window, "btnRecover");

  QCOMPARE(RecoveredRows(window), 3);
  QVERIFY(!RowTexts(window, "lvRecovering", 1)[1].contains("incomplete"));
  QVERIFY(ReadBytes(out + "/RECOVEREDPHOTO1.jpg") == card.Photos[1]);
  QCOMPARE(road.World.ErrorBoxes.size(), size_t(0));
  QVERIFY(MainMenuEnabled(window));
}

// The same with the card gone before "Recover": the photo is written with what there is,
// its row says it is incomplete, and the user is told once the recovery ends.
void TRecoveryTest::AFindNotKeptWholeIsMarkedAndTheUserToldWhenTheCardIsGone() {
  TRoad road;
  const TCard card = MakeCard(road.Scratch.Path("card.img"), 3);
  const std::string out = road.Scratch.Folder("out");
  BlockTemporaryFile(road, 1);
  TfrmMain& window = ScanCard(road, card, out);
  std::filesystem::resize_file(card.Path, 0);  // nothing can be read from it any more
  Click(window, "btnSelectAll");

  Click(window, "btnRecover");

  QCOMPARE(RecoveredRows(window), 3);
  QVERIFY(!RowTexts(window, "lvRecovering", 0)[1].contains("incomplete"));
  QVERIFY2(RowTexts(window, "lvRecovering", 1)[1].contains("incomplete"),
           qPrintable(RowTexts(window, "lvRecovering", 1)[1]));
  QCOMPARE(road.World.ErrorBoxes.size(), size_t(1));
  QCOMPARE(road.World.ErrorBoxes[0].Caption, QString("Error"));
  QVERIFY2(road.World.ErrorBoxes[0].Text.startsWith("1 of the recovered photos are incomplete"),
           qPrintable(road.World.ErrorBoxes[0].Text));
  QVERIFY(ReadBytes(out + "/RECOVEREDPHOTO2.jpg") == card.Photos[2]);
  QVERIFY(MainMenuEnabled(window));
}

// The card could not read two sectors of find 1: its photo is written as the scan kept it,
// its row says it is damaged, the user is told once the recovery ends, and the others are
// byte for byte the card's.
void TRecoveryTest::AFindOnUnreadableSectorsIsMarkedAndTheUserTold() {
  TRoad road;
  const TCard card = MakeCard(road.Scratch.Path("card.img"), 3);
  fixtures::TMemoryVolume volume = CardVolume(card, 1 << 20);
  volume.MakeUnreadable(PhotoOffset(card, 1) / 512 + 1, PhotoOffset(card, 1) / 512 + 3);
  ReadThrough(road, volume);
  const std::string out = road.Scratch.Folder("out");
  TfrmMain& window = ScanCard(road, card, out);
  QCOMPARE(road.World.ErrorBoxes.size(), size_t(1));  // the end of the scan told of it
  Click(window, "btnSelectAll");

  Click(window, "btnRecover");

  QCOMPARE(RecoveredRows(window), 3);
  QVERIFY(!RowTexts(window, "lvRecovering", 0)[1].contains("damaged"));
  QVERIFY2(RowTexts(window, "lvRecovering", 1)[1].endsWith(
               "(damaged: parts of this photo could not be read from the card)"),
           qPrintable(RowTexts(window, "lvRecovering", 1)[1]));
  QCOMPARE(road.World.ErrorBoxes.size(), size_t(2));
  QCOMPARE(road.World.ErrorBoxes[1].Text,
           QString("1 of the recovered photos are damaged: parts of each could not be read "
                   "from the card. They are marked in the list."));
  QVERIFY(ReadBytes(out + "/RECOVEREDPHOTO0.jpg") == card.Photos[0]);
  QVERIFY(ReadBytes(out + "/RECOVEREDPHOTO2.jpg") == card.Photos[2]);
  QVERIFY(ReadBytes(out + "/RECOVEREDPHOTO1.jpg") != card.Photos[1]);
  QVERIFY(MainMenuEnabled(window));
}

// A camera card with photos in pieces: the found row and the recovery row of a photo put
// together say from how many pieces, and its file is the photo as the camera wrote it; one
// whose rest is gone says that it breaks off.
void TRecoveryTest::APhotoInPiecesIsPutTogetherAndItsRowsSaySo() {
  TRoad road;
  const fixtures::TCameraCard card = fixtures::MakeFragmentedCard(4096);
  const std::string image = road.Scratch.Path("pieces.img");
  card.Image().WriteTo(image);
  const std::string out = road.Scratch.Folder("out");
  TfrmMain& window = ScanCard(road, TCard{image, {}}, out);
  Click(window, "btnSelectAll");
  Click(window, "btnRecover");

  const auto indexOf = [&](const std::string& name) {
    for (const fixtures::TCardPhoto& photo : card.Photos()) {
      if (photo.Name != name) continue;
      for (size_t index = 0; index < window.RecoveredFiles.size(); ++index) {
        if (window.RecoveredFiles[index].Offset == photo.Pieces.front().Offset) {
          return std::pair{int(index), &photo};
        }
      }
    }
    qFatal("no find of %s", name.c_str());
  };
  const auto [joined, photo] = indexOf("three-pieces");
  QCOMPARE(RowTexts(window, "lvFoundFiles", joined)[2], QString("RAW (put together from 3 pieces)"));
  QVERIFY2(RowTexts(window, "lvRecovering", joined)[1].endsWith("  (put together from 3 pieces)"),
           qPrintable(RowTexts(window, "lvRecovering", joined)[1]));
  QVERIFY(ReadBytes(out + "/RECOVEREDPHOTO" + std::to_string(joined) + ".jpg") == photo->Bytes);

  const int broken = indexOf("second-piece-overwritten").first;
  QCOMPARE(RowTexts(window, "lvFoundFiles", broken)[2],
           QString("RAW (damaged: breaks off part way)"));
  QVERIFY2(RowTexts(window, "lvRecovering", broken)[1].endsWith(
               "(damaged: this photo breaks off part way; the rest of it was not found on the "
               "card)"),
           qPrintable(RowTexts(window, "lvRecovering", broken)[1]));
}

// A photo whose next piece lies further on than the search just after its break is put
// together once the whole card was read: its row, listed as breaking off, is shown anew.
void TRecoveryTest::APhotoWhoseNextPieceLiesFarOnHasItsRowShownAnew() {
  TRoad road;
  constexpr int kCluster = 32768;
  fixtures::TCameraCard card(24 << 20, kCluster);
  const std::vector<uint8_t> photo =
      fixtures::CameraPhoto(fixtures::TJpegKind::Jfif, 51, kCluster, 4);
  card.Lay("far", photo, {{10, 2}, {10 + (16 << 20) / kCluster, 0}});
  card.Lay("after", fixtures::CameraPhoto(fixtures::TJpegKind::Jfif, 52, kCluster, 3), {{20, 0}});
  const std::string image = road.Scratch.Path("far.img");
  card.Image().WriteTo(image);
  const std::string out = road.Scratch.Folder("out");
  TfrmMain& window = ScanCard(road, TCard{image, {}}, out);
  Click(window, "btnSelectAll");
  Click(window, "btnRecover");

  const QStringList row = RowTexts(window, "lvFoundFiles", 0);
  QCOMPARE(row[2], QString("RAW (put together from 2 pieces)"));
  QCOMPARE(row[3], QString::number(photo.size()));
  QVERIFY(ReadBytes(out + "/RECOVEREDPHOTO0.jpg") == photo);
}

QTEST_MAIN(TRecoveryTest)
#include "RecoveryTest.moc"
