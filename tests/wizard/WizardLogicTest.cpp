// The wizard's decisions, driven through its logic with a recording face: start-up, the
// drive box, the error box, the scan launch's refusals, the whole road from a card image
// to the recovered photos, paging and ticks, Stop and close during a scan, and help.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "RecordingFace.h"
#include "support/CardRoutes.h"
#include "support/MemoryVolume.h"
#include "support/MountInfoLine.h"
#include "support/TestFolder.h"
#include "tools/fixtures/JpegFactory.h"
#include "tools/fixtures/VolumeImage.h"
#include "wizard/WizardLogic.h"

namespace {

namespace fs = std::filesystem;
using fixtures::TTestFolder;

const char* const kCannotWrite = "Cannot Write To Output Folder ,Please Select A Writeable Folder";
const char* const kNoDriveChosen = "Please Select A Memory Stick";
const char* const kDestinationOnCard =
    "You Cannot Use The Memory Stick As Recovered Folder, Please Select Another Drive";
constexpr int kSector = 512;

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Column(const std::vector<std::vector<std::string>>& rows, size_t column) {
  std::vector<std::string> texts;
  for (const auto& row : rows) texts.push_back(row.at(column));
  return texts;
}

// A scratch folder that also takes the scanner's temporary files, a card image of photos,
// a recording face and the logic over it, started as the program starts it.
class WizardLogicTest : public ::testing::Test {
 protected:
  WizardLogicTest() : Folder("wizardlogic") {
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr) SavedTmpdir = tmpdir;
    fs::create_directories(Folder.Path / "tmp");
    setenv("TMPDIR", (Folder.Path / "tmp").c_str(), 1);
    fs::create_directories(Documents());
    System.DocumentsFolder = [this] { return Documents(); };
    System.HomeFolder = [this] { return Folder.Path.string(); };
    System.ListDrives = [this] {
      if (DriveListError) throw std::runtime_error(*DriveListError);
      return Drives;
    };
    System.InstalledHelpPage = [this] { return InstalledHelpPage; };
  }
  ~WizardLogicTest() override {
    if (SavedTmpdir) {
      setenv("TMPDIR", SavedTmpdir->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

  std::string Documents() const { return (Folder.Path / "Documents").string(); }
  std::string MakeFolder(const std::string& name) const {
    fs::create_directories(Folder.Path / name);
    return (Folder.Path / name).string();
  }

  // Photo i lies `spacingSectors` after photo i - 1, each on a sector of its own, so that
  // photo i becomes find i.
  std::string MakeCard(size_t count, int64_t spacingSectors = 64) {
    const std::string path = (Folder.Path / ("card" + std::to_string(++Cards) + ".img")).string();
    Photos.clear();
    for (size_t i = 0; i < count; ++i) {
      Photos.push_back(fixtures::MakeJpeg({fixtures::TJpegKind::Jfif,
                                           64 + 8 * static_cast<int>(i % 4), 48,
                                           static_cast<unsigned>(Cards * 1000 + i), 85}));
    }
    const int64_t sectors = 8 + static_cast<int64_t>(count + 1) * spacingSectors;
    fixtures::TVolumeImageBuilder image(sectors * kSector, kSector);
    for (size_t i = 0; i < count; ++i) {
      image.PlaceAtSector(8 + static_cast<int64_t>(i) * spacingSectors, Photos[i]);
    }
    image.WriteTo(path);
    return path;
  }

  TWizardLogic& Start() {
    Logic = std::make_unique<TWizardLogic>(Face, System);
    Logic->MessageInterval = std::chrono::milliseconds(0);
    Logic->FormCreate();
    return *Logic;
  }

  // A card of `count` photos in the drive box, scanned into the documents folder.
  TWizardLogic& Scanned(size_t count) {
    Drives = {{MakeCard(count), "the card"}};
    TWizardLogic& logic = Start();
    Face.SelectDriveItem(0);
    logic.btnScanClick();
    return logic;
  }

  // A fresh face for the next start; the logic that used the old one goes first.
  void ResetFace() {
    Logic.reset();
    Face = TRecordingFace{};
  }

  void MoveSlider(int position) {
    Face.SetSliderPosition(position);
    Logic->tbAllPhotosChange();
  }

  // The user clicks slot `slot`'s check box: it turns, then its handler runs.
  void ClickSlot(int slot) {
    Face.Slots.at(slot).Ticked = !Face.Slots.at(slot).Ticked;
    void (TWizardLogic::*handlers[])() = {
        &TWizardLogic::cbFile1Click, &TWizardLogic::cbfile2Click, &TWizardLogic::cbfile3Click,
        &TWizardLogic::cbfile4Click, &TWizardLogic::cbfile5Click, &TWizardLogic::cbfile6Click,
        &TWizardLogic::cbfile7Click, &TWizardLogic::cbfile8Click};
    (Logic.get()->*handlers[slot - 1])();
  }

  std::vector<size_t> TickedFinds() const {
    std::vector<size_t> ticked;
    for (size_t i = 0; i < Logic->RecoveredFiles.size(); ++i) {
      if (Logic->RecoveredFiles[i].Selected) ticked.push_back(i);
    }
    return ticked;
  }

  TTestFolder Folder;
  std::optional<std::string> SavedTmpdir;
  TDriveEntries Drives;
  std::optional<std::string> DriveListError;
  std::string InstalledHelpPage;
  std::vector<std::vector<uint8_t>> Photos;
  int Cards = 0;
  TWizardSystem System;
  TRecordingFace Face;
  std::unique_ptr<TWizardLogic> Logic;
};

TEST_F(WizardLogicTest, StartUpOffersTheDocumentsFolderAndListsEachDriveWithItsIcon) {
  Drives = {{"/dev/sdb1", "/dev/sdb1  7.4 GB  HOLIDAY"}, {"/dev/sdc1", ""}};
  TWizardLogic& logic = Start();

  EXPECT_EQ(Face.Page, TWizardPage::tsSelectDrive);
  EXPECT_EQ(Face.Text(TWizardControl::txtOutputFolder), Documents());
  EXPECT_EQ(Face.Text(TWizardControl::cbDriveBox), "Please Select Memory Card");
  ASSERT_EQ(Face.DriveItems.size(), 2u);
  EXPECT_EQ(Face.DriveItems[0].Caption, "/dev/sdb1  7.4 GB  HOLIDAY");
  EXPECT_EQ(Face.DriveItems[1].Caption, "/dev/sdc1");  // no description: the root alone
  EXPECT_TRUE(Face.DriveItems[0].WithIcon && Face.DriveItems[1].WithIcon);
  EXPECT_EQ(Face.SelectedDrive, -1);
  EXPECT_EQ(logic.DriveList, (TDriveArray{"/dev/sdb1", "/dev/sdc1"}));
  EXPECT_FALSE(Face.EnabledNow(TWizardControl::btnMainMenu));
  EXPECT_TRUE(Face.Messages.empty());
}

TEST_F(WizardLogicTest, StartUpWithoutADocumentsFolder) {
  // Told by the system but missing on disk: the home folder is offered instead.
  fs::remove(Documents());
  Start();
  EXPECT_EQ(Face.Text(TWizardControl::txtOutputFolder), Folder.Path.string());

  // Not told at all: the error box, and neither destination nor drives.
  ResetFace();
  System.DocumentsFolder = [] { return std::string(); };
  Drives = {{"/dev/sdb1", ""}};
  TWizardLogic& logic = Start();
  ASSERT_EQ(Face.Messages.size(), 1u);
  EXPECT_EQ(Face.Messages[0].Caption, "Diruruzuz");
  EXPECT_EQ(Face.Messages[0].Text, "Could not find MyDocuments folder location.");
  EXPECT_EQ(Face.Text(TWizardControl::txtOutputFolder), "");
  EXPECT_TRUE(Face.DriveItems.empty());
  EXPECT_TRUE(logic.DriveList.empty());
}

// The application's error box: a full stop after a last character that comes after ".".
TEST_F(WizardLogicTest, ErrorBoxAddsAFullStopOnlyAfterLaterCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"No drives", "No drives."},      {"No drives.", "No drives."},
      {"No drives!", "No drives!"},     {"Drive E:", "Drive E:."},
      {"Drive (E)", "Drive (E)"},       {"caf\xc3\xa9", "caf\xc3\xa9."},
      {"ends in a blank ", "ends in a blank "},
  };
  for (const auto& [message, shown] : cases) {
    ResetFace();
    DriveListError = message;
    TWizardLogic& logic = Start();
    ASSERT_EQ(Face.ErrorTexts(), std::vector<std::string>{shown}) << message;
    EXPECT_TRUE(logic.DriveList.empty());
    EXPECT_TRUE(Face.DriveItems.empty());
  }
}

TEST_F(WizardLogicTest, RefreshListsTheDrivesAgainWithoutIconsAndKeepsOpenedImages) {
  Drives = {{"/dev/sdb1", "first"}};
  TWizardLogic& logic = Start();
  Face.DiskImageAnswer = "/home/tester/card.img";
  logic.OpenDiskImage1Click();
  logic.OpenDiskImage1Click();  // the same image again is chosen, not listed twice
  EXPECT_EQ(logic.DriveList, (TDriveArray{"/dev/sdb1", "/home/tester/card.img"}));
  EXPECT_EQ(Face.SelectedDrive, 1);

  Drives = {{"/dev/sdc1", "second"}, {"/dev/sdd1", "third"}};
  logic.btnRefreshClick();
  EXPECT_EQ(logic.DriveList, (TDriveArray{"/dev/sdc1", "/dev/sdd1", "/home/tester/card.img"}));
  ASSERT_EQ(Face.DriveItems.size(), 3u);
  for (const TRecordedDriveItem& item : Face.DriveItems) EXPECT_FALSE(item.WithIcon);
  EXPECT_EQ(Face.SelectedDrive, -1);
  EXPECT_EQ(Face.Text(TWizardControl::cbDriveBox), "Please Select Memory Card To Scan");

  // A drive list that cannot be read leaves the box and the list empty alike.
  DriveListError = "cannot list";
  logic.btnRefreshClick();
  EXPECT_EQ(Face.ErrorTexts().back(), "cannot list.");
  EXPECT_TRUE(Face.DriveItems.empty());
  EXPECT_TRUE(logic.DriveList.empty());
}

TEST_F(WizardLogicTest, TypingOverAChosenDriveUnchoosesIt) {
  Drives = {{"/dev/sdb1", "card one"}};
  TWizardLogic& logic = Start();
  Face.SelectDriveItem(0);
  logic.cbDriveBoxEdited("card one");  // the caption itself: still chosen
  EXPECT_EQ(Face.SelectedDrive, 0);
  logic.cbDriveBoxEdited("card on");
  EXPECT_EQ(Face.SelectedDrive, -1);
  EXPECT_EQ(Face.Text(TWizardControl::cbDriveBox), "card on");
}

// Refusals come in their order, with the "Error" caption, and leave the first page as it was.
TEST_F(WizardLogicTest, ScanRefusalsComeInTheirOrder) {
  const std::string card = MakeCard(3);
  const std::string mountPoint = MakeFolder("media/CARD");
  const std::string mounts = (Folder.Path / "mounts").string();
  std::ofstream(mounts) << fixtures::MountInfoLine(card, mountPoint);
  System.SystemTables.MountTable = mounts;
  const std::string writable = MakeFolder("out");
  const std::string missing = (Folder.Path / "missing").string();
  struct TCase {
    std::string Destination;
    bool DriveChosen;
    const char* Refusal;
  } cases[] = {
      {missing, false, kCannotWrite},
      {missing, true, kCannotWrite},
      {"", true, kCannotWrite},
      {writable, false, kNoDriveChosen},
      {MakeFolder("media/CARD/DCIM"), true, kDestinationOnCard},
      // Refused before the write test, which would otherwise put its file onto the card.
      {mountPoint + "/missing", true, kDestinationOnCard},
  };
  Drives = {{card, "card"}};
  for (const TCase& refused : cases) {
    ResetFace();
    TWizardLogic& logic = Start();
    Face.SetText(TWizardControl::txtOutputFolder, refused.Destination);
    if (refused.DriveChosen) Face.SelectDriveItem(0);
    logic.btnScanClick();
    ASSERT_EQ(Face.Messages.size(), 1u) << refused.Destination;
    EXPECT_EQ(Face.Messages[0].Caption, "Error");
    EXPECT_EQ(Face.Messages[0].Text, refused.Refusal) << refused.Destination;
    EXPECT_EQ(Face.PagesShown, std::vector<TWizardPage>{});
    EXPECT_TRUE(logic.RecoveredFiles.empty());
  }
  EXPECT_TRUE(fs::is_empty(writable));  // the test file is gone again
  EXPECT_FALSE(fs::exists(missing));
}

// Every road onto a real card other than its own mount point is refused before the write
// test puts anything there, and the card keeps every byte.
TEST_F(WizardLogicTest, EveryRoadOntoARealCardIsRefused) {
  const fixtures::TCardRoutes roads(Folder.Path / "roads");
  if (!roads.Ready()) GTEST_SKIP() << roads.Why();
  for (const fixtures::TCardRoute& road : roads.Routes()) {
    const std::string before = fixtures::TCardRoutes::Contents(road.Image);
    const std::string folder = fs::path(road.Destination).parent_path().string();
    ResetFace();
    Drives = {{road.Card, "card"}};
    TWizardLogic& logic = Start();
    Face.SetText(TWizardControl::txtOutputFolder, folder);
    Face.SelectDriveItem(0);
    logic.btnScanClick();
    ASSERT_EQ(Face.Messages.size(), 1u) << road.Name;
    EXPECT_EQ(Face.Messages[0].Text, kDestinationOnCard) << road.Name;
    EXPECT_TRUE(fixtures::TCardRoutes::Contents(road.Image) == before) << road.Name;
  }
}

TEST_F(WizardLogicTest, AScanListsItsFindsAndOpensThePhotoPageOnItsFirstPage) {
  TWizardLogic& logic = Scanned(20);

  EXPECT_EQ(Face.PagesShown,
            (std::vector<TWizardPage>{TWizardPage::tsInProgress, TWizardPage::tsShowPhotos}));
  ASSERT_EQ(logic.RecoveredFiles.size(), 20u);
  EXPECT_EQ(logic.Thumbnails.size(), 20u);
  const auto& rows = Face.Lists[TWizardList::lvFoundFiles];
  ASSERT_EQ(rows.size(), 20u);
  EXPECT_EQ(rows[0].size(), 4u);
  EXPECT_EQ(rows[0][0], "1");  // the scan page counts from 1
  EXPECT_EQ(rows[19][0], "20");
  // The scan held every input but "Stop", and let it go at the end.
  ASSERT_EQ(Face.InputHolds.size(), 1u);
  EXPECT_EQ(Face.InputHolds[0], std::vector<TWizardControl>{TWizardControl::btnStop});
  EXPECT_FALSE(Face.InputHeld);
  EXPECT_GT(Face.MessageRuns, 0);
  const TRecordedProgress& bar = Face.Bars[TWizardProgressBar::pbProgress];
  EXPECT_EQ(bar.Position, bar.Maximum);
  EXPECT_NE(Face.Text(TWizardControl::lblScanStatus), "");

  EXPECT_EQ(Face.SliderMin, 0);
  EXPECT_EQ(Face.SliderMax, 2);
  EXPECT_EQ(Face.SliderPos, 0);
  EXPECT_EQ(Face.VisibleCaptions(), (std::vector<std::string>{"File0", "File1", "File2", "File3",
                                                              "File4", "File5", "File6", "File7"}));
  for (int slot = 1; slot <= 8; ++slot) {
    EXPECT_TRUE(Face.Slots[slot].HasPicture) << slot;
    EXPECT_FALSE(Face.Slots[slot].Ticked) << slot;
  }
  EXPECT_EQ(Face.Text(TWizardControl::lblPhotoCount), "20 photos, page 1 of 3");
  EXPECT_TRUE(Face.ErrorTexts().empty());
}

// Refused before the progress page shows, so the user is never left there with no way
// back; the last scan's results stay.
// The progress page shows at once, before the card is opened; a card that cannot be read
// brings the first page back, with the last scan's finds and ticks kept.
TEST_F(WizardLogicTest, AnUnreadableCardIsRefusedWithTheFirstPageBack) {
  TWizardLogic& logic = Scanned(3);
  logic.RecoveredFiles[2].Selected = true;
  Face.PagesShown.clear();
  Face.DiskImageAnswer = (Folder.Path / "no-such-card.img").string();
  logic.OpenDiskImage1Click();

  logic.btnScanClick();

  ASSERT_EQ(Face.Messages.size(), 1u);
  EXPECT_EQ(Face.Messages[0].Caption, "Error");
  EXPECT_NE(Face.Messages[0].Text.find("no-such-card.img"), std::string::npos);
  EXPECT_EQ(Face.PagesShown,
            (std::vector<TWizardPage>{TWizardPage::tsInProgress, TWizardPage::tsSelectDrive}));
  EXPECT_EQ(logic.RecoveredFiles.size(), 3u);
  EXPECT_EQ(TickedFinds(), std::vector<size_t>{2});
  EXPECT_FALSE(logic.ScanRunning());
  EXPECT_TRUE(Face.Enabled[TWizardControl::btnScan]);
}

// The native face's share of a reader without a card: the same words as the Qt face's.
TEST_F(WizardLogicTest, AnEmptyReaderSaysThereIsNoCard) {
  const std::string reader = (Folder.Path / "reader").string();
  std::ofstream{reader};
  Drives = {{reader, "the reader"}};
  TWizardLogic& logic = Start();
  Face.SelectDriveItem(0);

  logic.btnScanClick();

  ASSERT_EQ(Face.Messages.size(), 1u);
  EXPECT_EQ(Face.Messages[0].Text.rfind("There is no card in the reader " + reader + ".", 0), 0u);
  EXPECT_EQ(Face.Page, TWizardPage::tsSelectDrive);
}

// A device or image typed into the drive box by its path is scanned like one opened with File.
TEST_F(WizardLogicTest, ATypedPathOfAnImageIsScanned) {
  const std::string card = MakeCard(3);
  TWizardLogic& logic = Start();
  Face.SetText(TWizardControl::cbDriveBox, card);

  logic.btnScanClick();

  EXPECT_TRUE(Face.ErrorTexts().empty());
  EXPECT_EQ(logic.DriveList.back(), card);
  EXPECT_EQ(logic.RecoveredFiles.size(), 3u);
  EXPECT_EQ(Face.Page, TWizardPage::tsShowPhotos);
}

// The card is opened on a thread of its own; the window's messages run on the window's.
TEST_F(WizardLogicTest, TheWindowsMessagesRunOnlyOnItsOwnThread) {
  std::mutex guard;
  std::vector<std::thread::id> threads;
  Face.WhileMessagesRun = [&] {
    const std::lock_guard<std::mutex> hold(guard);
    threads.push_back(std::this_thread::get_id());
  };
  Scanned(3);
  ASSERT_FALSE(threads.empty());
  for (const std::thread::id thread : threads) EXPECT_EQ(thread, std::this_thread::get_id());
}

TEST_F(WizardLogicTest, ASecondScanReplacesTheFirst) {
  TWizardLogic& logic = Scanned(20);
  MoveSlider(2);
  ClickSlot(1);
  logic.btnRestartClick();
  Face.DiskImageAnswer = MakeCard(5);
  logic.OpenDiskImage1Click();
  // The bar as the progress page first shows it: empty, not full from the first scan.
  std::optional<TRecordedProgress> barAtFirstLook;
  Face.WhileMessagesRun = [&] {
    if (!barAtFirstLook && Face.Page == TWizardPage::tsInProgress)
      barAtFirstLook = Face.Bars[TWizardProgressBar::pbProgress];
  };

  logic.btnScanClick();

  ASSERT_TRUE(barAtFirstLook.has_value());
  EXPECT_LE(barAtFirstLook->Position, barAtFirstLook->Minimum);
  ASSERT_EQ(logic.RecoveredFiles.size(), 5u);
  EXPECT_EQ(logic.Thumbnails.size(), 5u);
  EXPECT_TRUE(TickedFinds().empty());
  EXPECT_EQ(Face.SliderMax, 0);
  EXPECT_EQ(Face.SliderPos, 0);
  EXPECT_EQ(logic.LastPage, 0u);
  EXPECT_EQ(Column(Face.Lists[TWizardList::lvFoundFiles], 0),
            (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(Face.VisibleCaptions(),
            (std::vector<std::string>{"File0", "File1", "File2", "File3", "File4"}));
  EXPECT_FALSE(Face.Slots[6].Visible);
}

// The card read through a failing volume: the scan goes on, the damaged find's row says so,
// and the user learns at the end which photos lie on what could not be read. Its thumbnail
// is marked and the larger view's title says why.
TEST_F(WizardLogicTest, AFailingCardIsToldAtTheEndOfTheScan) {
  const std::string card = MakeCard(3);
  fixtures::TMemoryVolume volume(int64_t{1} << 20, kSector);
  for (size_t i = 0; i < Photos.size(); ++i) {
    volume.Place((8 + static_cast<int64_t>(i) * 64) * kSector, Photos[i]);
  }
  volume.MakeUnreadable(8 + 64 + 1, 8 + 64 + 3);
  System.OpenVolume = [volume](const std::string&) {
    return std::make_unique<fixtures::TMemoryVolume>(volume);
  };
  Drives = {{card, "the card"}};
  TWizardLogic& logic = Start();
  Face.SelectDriveItem(0);

  logic.btnScanClick();

  EXPECT_EQ(Face.Page, TWizardPage::tsShowPhotos);
  ASSERT_EQ(logic.RecoveredFiles.size(), 3u);
  EXPECT_EQ(Face.ErrorTexts(),
            std::vector<std::string>{"2 sectors of the card could not be read. These photos lie "
                                     "on them and are damaged: File1."});
  EXPECT_EQ(Column(Face.Lists[TWizardList::lvFoundFiles], 2),
            (std::vector<std::string>{"RAW", "RAW (damaged: unreadable sectors)", "RAW"}));
  EXPECT_EQ(Face.Slots[1].Mark, "");
  EXPECT_EQ(Face.Slots[2].Mark, "damaged: unreadable sectors");
  logic.imgPreviewDblClick(2);
  EXPECT_EQ(Face.LargerViews, std::vector<std::string>{"File1 (damaged: unreadable sectors)"});
}

TEST_F(WizardLogicTest, SliderRangeFollowsTheNumberOfFinds) {
  const std::pair<size_t, int> cases[] = {{0, 0}, {7, 0}, {8, 1}, {9, 1}};
  for (const auto& [finds, maximum] : cases) {
    ResetFace();
    TWizardLogic& logic = Scanned(finds);
    ASSERT_EQ(logic.RecoveredFiles.size(), finds);
    EXPECT_EQ(Face.SliderMax, maximum) << finds;
    EXPECT_EQ(Face.Page, TWizardPage::tsShowPhotos) << finds;
    EXPECT_EQ(Face.VisibleCaptions().size(), std::min<size_t>(finds, 8)) << finds;
  }
  EXPECT_EQ(Face.Text(TWizardControl::lblPhotoCount), "9 photos, page 1 of 2");
  ResetFace();
  Scanned(0);
  EXPECT_EQ(Face.Text(TWizardControl::lblPhotoCount), "No photos were found on this card.");
}

TEST_F(WizardLogicTest, PagesShowTheirOwnFindsAndTicksSurvivePaging) {
  TWizardLogic& logic = Scanned(20);
  MoveSlider(2);
  EXPECT_EQ(Face.VisibleCaptions(),
            (std::vector<std::string>{"File16", "File17", "File18", "File19"}));
  EXPECT_FALSE(Face.Slots[5].Visible || Face.Slots[5].HasPicture);
  EXPECT_EQ(logic.LastPage, 2u);

  MoveSlider(1);
  ClickSlot(4);
  ClickSlot(8);
  MoveSlider(0);
  MoveSlider(1);
  EXPECT_EQ(TickedFinds(), (std::vector<size_t>{11, 15}));
  for (int slot = 1; slot <= 8; ++slot) {
    EXPECT_EQ(Face.Slots[slot].Ticked, slot == 4 || slot == 8) << slot;
  }

  // The slider moved to where it already was: the page is not built again.
  const int shown = Face.SlotsShownCount;
  MoveSlider(1);
  EXPECT_EQ(Face.SlotsShownCount, shown);
}

TEST_F(WizardLogicTest, SelectAllAndDeselectAllActOnEveryFind) {
  TWizardLogic& logic = Scanned(20);
  logic.btnSelectAllClick();
  EXPECT_EQ(TickedFinds().size(), 20u);
  EXPECT_TRUE(Face.Slots[1].Ticked && Face.Slots[8].Ticked);
  MoveSlider(2);
  for (int slot = 1; slot <= 4; ++slot) EXPECT_TRUE(Face.Slots[slot].Ticked) << slot;
  logic.btnDeselectClick();
  EXPECT_TRUE(TickedFinds().empty());
  EXPECT_FALSE(Face.Slots[1].Ticked);

  // With no finds, both do nothing.
  ResetFace();
  TWizardLogic& empty = Scanned(0);
  empty.btnSelectAllClick();
  EXPECT_TRUE(Face.ErrorTexts().empty());
  EXPECT_FALSE(Face.Slots[1].Visible);
}

TEST_F(WizardLogicTest, WheelTurnsPagesAndDoubleClickShowsThePhotoLarger) {
  TWizardLogic& logic = Scanned(20);
  logic.gbShowPhotosWheel(-120);  // towards the user: the next page
  EXPECT_EQ(Face.SliderPos, 1);
  EXPECT_EQ(Face.VisibleCaptions().front(), "File8");
  logic.gbShowPhotosWheel(-60);  // half a notch from a touch pad waits for the other half
  EXPECT_EQ(Face.SliderPos, 1);
  logic.gbShowPhotosWheel(-60);
  EXPECT_EQ(Face.SliderPos, 2);
  logic.gbShowPhotosWheel(-360);  // past the last page: stays there
  EXPECT_EQ(Face.SliderPos, 2);
  logic.gbShowPhotosWheel(240);
  EXPECT_EQ(Face.SliderPos, 0);
  EXPECT_EQ(logic.LastPage, 0u);

  logic.imgPreviewDblClick(3);
  EXPECT_EQ(Face.LargerViews, std::vector<std::string>{"File2"});
}

// Dragged over pages, the slider decodes nothing for them; where the drag rests (the face's
// timer), the page's thumbnails come back through work posted to the window's thread; let
// go, the page is shown whole before the handler returns.
TEST_F(WizardLogicTest, ADragDecodesOnlyWhereItRestsOrIsLetGo) {
  TWizardLogic& logic = Scanned(40);
  TThumbnailPages& pages = logic.ThumbnailPages();
  const auto idle = [&pages] {
    for (int wait = 0; wait < 1000 && !pages.Idle(); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pages.Idle();
  };
  ASSERT_TRUE(idle());
  Face.RunPosted();
  EXPECT_EQ(pages.DecodesOf(8), 1u);  // the next page, ahead of the turn
  EXPECT_EQ(pages.DecodesOf(24), 0u);

  Face.Dragging = true;
  MoveSlider(2);
  MoveSlider(3);
  EXPECT_EQ(Face.VisibleCaptions().front(), "File24");
  EXPECT_FALSE(Face.Slots[1].HasPicture);
  EXPECT_TRUE(Face.RestTimerRunning);
  ASSERT_TRUE(idle());
  EXPECT_EQ(pages.DecodesOf(16), 0u);  // passed over
  EXPECT_EQ(pages.DecodesOf(24), 0u);

  logic.tbAllPhotosRested();
  EXPECT_FALSE(Face.RestTimerRunning);
  ASSERT_TRUE(idle());
  EXPECT_GT(Face.RunPosted(), 0u);
  for (int slot = 1; slot <= 8; ++slot) {
    EXPECT_TRUE(Face.Slots[slot].HasPicture) << slot;
    EXPECT_EQ(Face.Slots[slot].PictureWidth, 105) << slot;
  }

  MoveSlider(0);  // still dragging: what is ready of page 0 shows at once
  EXPECT_TRUE(Face.Slots[1].HasPicture);
  MoveSlider(1);
  Face.Dragging = false;
  logic.tbAllPhotosReleased();
  for (int slot = 1; slot <= 8; ++slot) EXPECT_TRUE(Face.Slots[slot].HasPicture) << slot;
  ASSERT_TRUE(idle());
  for (size_t find = 0; find < 40; ++find) EXPECT_LE(pages.DecodesOf(find), 1u) << find;
  EXPECT_EQ(pages.DecodesOf(16), 1u);  // page 2, beside page 1 once the drag ended there
}

TEST_F(WizardLogicTest, RecoveryWritesTheTickedFindsByteForByteUnderTheirIndexes) {
  TWizardLogic& logic = Scanned(10);
  for (size_t find : {0, 3, 7}) logic.RecoveredFiles[find].Selected = true;

  logic.btnRecoverClick();

  EXPECT_EQ(Face.Page, TWizardPage::tsSavePhotos);
  const auto& rows = Face.Lists[TWizardList::lvRecovering];
  EXPECT_EQ(Column(rows, 0), (std::vector<std::string>{"0", "3", "7"}));
  for (size_t find : {0, 3, 7}) {
    const fs::path written = fs::path(Documents()) / ("RECOVEREDPHOTO" + std::to_string(find) + ".jpg");
    EXPECT_EQ(ReadBytes(written), Photos[find]) << find;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(Documents()), fs::directory_iterator()), 3);
  const TRecordedProgress& bar = Face.Bars[TWizardProgressBar::pbRecoverProgress];
  EXPECT_EQ(bar.Maximum, 9);
  EXPECT_EQ(bar.Position, 9);
  EXPECT_TRUE(Face.EnabledNow(TWizardControl::btnMainMenu));
  EXPECT_FALSE(Face.InputHeld);

  // A second recovery adds its rows below the first's.
  logic.btnMainMenuClick();
  EXPECT_EQ(Face.Page, TWizardPage::tsSelectDrive);
  logic.RecoveredFiles[3].Selected = false;
  logic.btnRecoverClick();
  EXPECT_EQ(Column(rows, 0), (std::vector<std::string>{"0", "3", "7", "0", "7"}));
}

TEST_F(WizardLogicTest, RecoverWithNothingToWriteSaysSoAndStaysOnThePhotoPage) {
  const std::pair<size_t, const char*> cases[] = {
      {0, "No photos were found on this card, so there is nothing to recover."},
      {3, "No photo is ticked. Tick the photos to recover, or press \"Select All\"."},
  };
  for (const auto& [finds, told] : cases) {
    ResetFace();
    TWizardLogic& logic = Scanned(finds);
    logic.btnRecoverClick();
    EXPECT_EQ(Face.ErrorTexts(), std::vector<std::string>{told});
    EXPECT_EQ(Face.Page, TWizardPage::tsShowPhotos);
    EXPECT_TRUE(Face.Lists[TWizardList::lvRecovering].empty());
  }
}

// A destination gone midway: the error box, then the folder dialog for another folder, and
// the same ticked photos recovered there without scanning again.
TEST_F(WizardLogicTest, AFailedRecoveryGoesOnIntoAnotherFolder) {
  TWizardLogic& logic = Scanned(4);
  const std::string first = MakeFolder("first");
  Face.SetText(TWizardControl::txtOutputFolder, first);
  logic.btnSelectAllClick();
  fs::remove_all(first);
  const std::string second = MakeFolder("second");
  Face.FolderAnswers = {second};

  logic.btnRecoverClick();

  ASSERT_EQ(Face.ErrorTexts().size(), 1u);
  EXPECT_EQ(Face.Messages[0].Caption, "Diruruzuz");
  EXPECT_EQ(Face.ErrorTexts()[0].back(), '.');
  EXPECT_NE(Face.ErrorTexts()[0].find("The folder is gone"), std::string::npos);
  ASSERT_EQ(Face.FolderDialogs.size(), 1u);
  EXPECT_EQ(Face.FolderDialogs[0].Title, "The photos could not all be written there. Select another folder for them");
  EXPECT_EQ(Face.FolderDialogs[0].InitialFolder, first);
  EXPECT_EQ(Face.Text(TWizardControl::txtOutputFolder), second);
  EXPECT_EQ(Face.Page, TWizardPage::tsShowPhotos);
  EXPECT_TRUE(Face.EnabledNow(TWizardControl::btnMainMenu));
  EXPECT_FALSE(Face.InputHeld);
  EXPECT_EQ(TickedFinds().size(), 4u);

  logic.btnRecoverClick();
  for (size_t find = 0; find < 4; ++find) {
    EXPECT_EQ(ReadBytes(fs::path(second) / ("RECOVEREDPHOTO" + std::to_string(find) + ".jpg")),
              Photos[find]);
  }
}

TEST_F(WizardLogicTest, AFailedRecoveryKeepsTheFolderWhenTheNewOneIsRefused) {
  TWizardLogic& logic = Scanned(2);
  const std::string first = MakeFolder("first");
  Face.SetText(TWizardControl::txtOutputFolder, first);
  logic.btnSelectAllClick();
  fs::remove_all(first);
  Face.FolderAnswers = {(Folder.Path / "missing").string()};

  logic.btnRecoverClick();

  EXPECT_EQ(Face.ErrorTexts().back(), kCannotWrite);
  EXPECT_EQ(Face.Text(TWizardControl::txtOutputFolder), first);
  EXPECT_EQ(Face.Page, TWizardPage::tsShowPhotos);
}

// Photos a megabyte apart, so that the scan lets messages run between two finds.
TEST_F(WizardLogicTest, StopEndsTheScanWithTheFindsSoFar) {
  Drives = {{MakeCard(6, 2048), "the card"}};
  TWizardLogic& logic = Start();
  Face.SelectDriveItem(0);
  bool stopped = false;
  Face.WhileMessagesRun = [&] {
    if (stopped || Face.Lists[TWizardList::lvFoundFiles].empty()) return;
    EXPECT_TRUE(Face.EnabledNow(TWizardControl::btnStop));
    logic.btnStopClick();
    stopped = true;
  };

  logic.btnScanClick();

  ASSERT_TRUE(stopped);
  EXPECT_FALSE(Face.EnabledNow(TWizardControl::btnStop));
  EXPECT_EQ(Face.Page, TWizardPage::tsShowPhotos);
  EXPECT_GE(logic.RecoveredFiles.size(), 1u);
  EXPECT_LT(logic.RecoveredFiles.size(), 6u);
  EXPECT_EQ(Face.Lists[TWizardList::lvFoundFiles].size(), logic.RecoveredFiles.size());
  EXPECT_FALSE(logic.ScanRunning());
}

// Where a menu holds the window's thread in the system's own loop, which runs only posted
// messages, the scan and then the recovery go on to their end while it is open, their rows
// shown as they come.
TEST_F(WizardLogicTest, TheScanAndTheRecoveryGoOnWhileAMenuIsOpen) {
  Face.HeldInSystemLoops = true;
  Drives = {{MakeCard(6, 2048), "the card"}};
  TWizardLogic& logic = Start();
  Face.SelectDriveItem(0);
  std::optional<TWizardList> menuOverList;  // the menu opens once this list has a row
  std::vector<size_t> rowsWhenOpened, rowsWhenClosed;
  Face.WhileMessagesRun = [&] {
    if (!menuOverList || Face.Lists[*menuOverList].empty()) return;
    const TWizardList list = *std::exchange(menuOverList, std::nullopt);
    rowsWhenOpened.push_back(Face.Lists[list].size());
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Face.Lists[list].size() < 6 && std::chrono::steady_clock::now() < giveUp) {
      Face.RunPosted();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    rowsWhenClosed.push_back(Face.Lists[list].size());
  };

  menuOverList = TWizardList::lvFoundFiles;
  logic.btnScanClick();
  ASSERT_EQ(Face.Page, TWizardPage::tsShowPhotos);
  logic.btnSelectAllClick();
  menuOverList = TWizardList::lvRecovering;
  logic.btnRecoverClick();

  EXPECT_TRUE(Face.ErrorTexts().empty());
  ASSERT_EQ(rowsWhenOpened.size(), 2u) << "the menu never opened during the work";
  EXPECT_LT(rowsWhenOpened[0], 6u);
  EXPECT_LT(rowsWhenOpened[1], 6u);
  EXPECT_EQ(rowsWhenClosed, (std::vector<size_t>{6, 6}));
  EXPECT_EQ(logic.RecoveredFiles.size(), 6u);
  const TRecordedProgress bar = Face.Bars[TWizardProgressBar::pbProgress];
  EXPECT_EQ(bar.Position, bar.Maximum);
  for (size_t find = 0; find < 6; ++find) {
    EXPECT_EQ(ReadBytes(fs::path(Documents()) / ("RECOVEREDPHOTO" + std::to_string(find) + ".jpg")),
              Photos[find]);
  }
}

TEST_F(WizardLogicTest, CloseDuringTheScanEndsItWithoutThePhotoPage) {
  Drives = {{MakeCard(6, 2048), "the card"}};
  TWizardLogic& logic = Start();
  Face.SelectDriveItem(0);
  bool closed = false;
  Face.WhileMessagesRun = [&] {
    if (closed || Face.Lists[TWizardList::lvFoundFiles].empty()) return;
    logic.FormClose();
    closed = true;
  };

  logic.btnScanClick();

  ASSERT_TRUE(closed);
  EXPECT_EQ(Face.Page, TWizardPage::tsInProgress);
  EXPECT_TRUE(logic.RecoveredFiles.empty());
  EXPECT_LT(Face.Lists[TWizardList::lvFoundFiles].size(), 6u);
  EXPECT_FALSE(logic.RecoveredFilesLock);
  EXPECT_FALSE(logic.ScanRunning());
  // The finds so far stay as temporary files.
  size_t kept = 0;
  for (const auto& entry : fs::recursive_directory_iterator(Folder.Path / "tmp")) {
    kept += entry.path().extension() == ".TMP" ? 1 : 0;
  }
  EXPECT_EQ(kept, Face.Lists[TWizardList::lvFoundFiles].size());
}

TEST_F(WizardLogicTest, RestartAndMainMenuOnlyShowTheFirstPage) {
  TWizardLogic& logic = Scanned(9);
  logic.RecoveredFiles[8].Selected = true;
  MoveSlider(1);
  const std::string destination = Face.Text(TWizardControl::txtOutputFolder);

  logic.btnRestartClick();

  EXPECT_EQ(Face.Page, TWizardPage::tsSelectDrive);
  EXPECT_EQ(Face.SelectedDrive, 0);
  EXPECT_EQ(Face.Text(TWizardControl::txtOutputFolder), destination);
  EXPECT_EQ(logic.RecoveredFiles.size(), 9u);
  EXPECT_EQ(TickedFinds(), std::vector<size_t>{8});
  EXPECT_EQ(Face.SliderPos, 1);
  EXPECT_EQ(Face.Lists[TWizardList::lvFoundFiles].size(), 9u);
}

TEST_F(WizardLogicTest, BrowsePutsTheChosenFolderInTheFieldAndCancelKeepsIt) {
  TWizardLogic& logic = Start();
  logic.btnBrowseClick();  // cancelled
  EXPECT_EQ(Face.Text(TWizardControl::txtOutputFolder), Documents());
  ASSERT_EQ(Face.FolderDialogs.size(), 1u);
  EXPECT_EQ(Face.FolderDialogs[0].Title, "Select Recovered Files Location");
  EXPECT_EQ(Face.FolderDialogs[0].InitialFolder, "");
  EXPECT_TRUE(Face.FolderDialogs[0].AllowNewFolder);

  Face.FolderAnswers = {"/media/backup/"};
  logic.btnBrowseClick();
  EXPECT_EQ(Face.Text(TWizardControl::txtOutputFolder), "/media/backup/");
}

TEST_F(WizardLogicTest, HelpOpensTheInstalledPageOrShowsTheBundledOne) {
  InstalledHelpPage = "/usr/share/diruruzuz/diruruzuz-help.html";
  TWizardLogic& logic = Start();
  logic.DiruruzuzHelp1Click();
  EXPECT_EQ(Face.OpenedHelpPages, std::vector<std::string>{InstalledHelpPage});
  EXPECT_EQ(Face.HelpWindowsShown, 0);

  Face.BrowserError = "no browser";
  logic.DiruruzuzHelp1Click();
  EXPECT_EQ(Face.HelpWindowsShown, 1);

  InstalledHelpPage.clear();
  Face.BrowserError.reset();
  logic.DiruruzuzHelp1Click();
  EXPECT_EQ(Face.HelpWindowsShown, 2);
  EXPECT_EQ(Face.OpenedHelpPages.size(), 1u);
  EXPECT_TRUE(Face.Messages.empty());
}

TEST_F(WizardLogicTest, ExitClosesTheWindow) {
  TWizardLogic& logic = Start();
  logic.Exit1Click();
  EXPECT_TRUE(Face.Closed);
}

}  // namespace
