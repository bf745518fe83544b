// The native face over the wizard's logic, on a scripted Windows: the user's road through
// the window's own messages, from the drive box to the recovered files, and what the face
// adds of its own (the help command, a close during a scan, input held while a scan runs).

#include "wizard/windows/WinFace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "support/TestFolder.h"
#include "tools/fixtures/JpegFactory.h"
#include "tools/fixtures/VolumeImage.h"
#include "wizard/WizardLogic.h"
#include "wizard/windows/FakeWin32Gui.h"

namespace {

int Id(const char* name) { return WinFaceLayout::Find(name)->Id; }

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class WinFaceRoadTest : public ::testing::Test {
 protected:
  WinFaceRoadTest() {
    setenv("TMPDIR", Folder.Path.c_str(), 1);
    std::filesystem::create_directories(Destination);
    MakeCard(10);
  }
  ~WinFaceRoadTest() override { unsetenv("TMPDIR"); }

  void MakeCard(int count) {
    fixtures::TVolumeImageBuilder image(1 << 20);
    int64_t sector = 8;
    for (int i = 0; i < count; ++i) {
      Photos.push_back(fixtures::MakeJpeg({fixtures::TJpegKind::Jfif, 64 + 8 * (i % 3), 48,
                                           static_cast<unsigned>(i + 1), 85}));
      image.PlaceAtSector(sector, Photos.back());
      sector += static_cast<int64_t>(Photos.back().size()) / 512 + 3;
    }
    image.WriteTo(Card.string());
  }

  TWizardSystem MakeSystem() {
    TWizardSystem system;
    system.ListDrives = [this] { return TDriveEntries{{Card.string(), ""}}; };
    system.DocumentsFolder = [this] { return Destination.string(); };
    system.InstalledHelpPage = [this] { return HelpPage; };
    return system;
  }

  void Start() {
    Logic.MessageInterval = std::chrono::milliseconds(0);
    Face.Create(Logic);
    Logic.FormCreate();
  }

  void ChooseTheCard() {
    Gui.Control(Id("cbDriveBox")).CurrentItem = 0;
    Gui.Notify(Id("cbDriveBox"), Win32Gui::CbnSelChange);
  }

  TFakeWin32Gui::TFakeControl& Control(const char* name) { return Gui.Control(Id(name)); }

  fixtures::TTestFolder Folder{"winface"};
  const std::filesystem::path Card = Folder.Path / "card.img";
  const std::filesystem::path Destination = Folder.Path / "out";
  std::string HelpPage = "C:\\Diruruzuz\\diruruzuz-help.html";
  std::vector<std::vector<uint8_t>> Photos;
  TFakeWin32Gui Gui;
  TWinFace Face{Gui, [](const std::string&, const std::string&, bool) { return std::string(); }};
  TWizardLogic Logic{Face, MakeSystem()};
};

}  // namespace

TEST_F(WinFaceRoadTest, StartsWithTheDestinationAndTheDriveBoxFilled) {
  Start();
  EXPECT_EQ(Gui.Caption, kWindowCaption);
  EXPECT_EQ(Control("txtOutputFolder").Text, Destination.string());
  EXPECT_EQ(Control("cbDriveBox").Items,
            (std::vector<std::pair<std::string, int>>{{Card.string(), 0}}));
  EXPECT_EQ(Control("cbDriveBox").Text, "Please Select Memory Card");
  EXPECT_EQ(Control("cbDriveBox").CurrentItem, -1);
  EXPECT_FALSE(Control("btnMainMenu").Enabled);

  Gui.Click(Id("btnRefresh"));
  EXPECT_EQ(Control("cbDriveBox").Items,
            (std::vector<std::pair<std::string, int>>{{Card.string(), -1}}));
  EXPECT_EQ(Control("cbDriveBox").Text, "Please Select Memory Card To Scan");
}

// Drive, "Start Scan", a page turn, ticks, "Recover": the recovered files are the photos.
TEST_F(WinFaceRoadTest, TheWholeRoadThroughTheWindowsMessages) {
  Start();
  ChooseTheCard();
  Gui.Click(Id("btnScan"));
  ASSERT_TRUE(Gui.MessageBoxes.empty()) << Gui.MessageBoxes.front();
  EXPECT_EQ(Face.ActiveWizardPage(), TWizardPage::tsShowPhotos);
  EXPECT_TRUE(Control("btnRecover").Visible);
  EXPECT_EQ(Control("lvFoundFiles").Rows.size(), 10u);
  EXPECT_EQ(Control("tbAllPhotos").RangeMax, 1);
  EXPECT_EQ(Control("cbFile1").Text, "File0");
  EXPECT_EQ(Control("cbfile8").Text, "File7");
  EXPECT_EQ(Control("imgPreview1").Bitmap.Width, 105);
  EXPECT_EQ(Control("imgPreview1").Bitmap.Height, 105);

  Gui.Click(Id("cbFile1"));
  Gui.MoveSlider(Id("tbAllPhotos"), 1);
  EXPECT_EQ(Control("cbFile1").Text, "File8");
  EXPECT_FALSE(Control("cbFile1").Checked);
  EXPECT_TRUE(Control("cbfile2").Visible);
  EXPECT_FALSE(Control("cbfile3").Visible);
  EXPECT_TRUE(Control("imgPreview3").Bitmap.Bgr.empty());
  Gui.Click(Id("cbfile2"));  // File9

  Gui.Click(Id("btnRecover"));
  EXPECT_EQ(Face.ActiveWizardPage(), TWizardPage::tsSavePhotos);
  EXPECT_TRUE(Control("btnMainMenu").Enabled);
  ASSERT_EQ(Control("lvRecovering").Rows.size(), 2u);
  EXPECT_EQ(Control("lvRecovering").Rows[0][0], "0");
  EXPECT_EQ(Control("lvRecovering").Rows[1][0], "9");
  EXPECT_EQ(Control("pbRecoverProgress").Position, 9);
  EXPECT_EQ(ReadBytes(Destination / "RECOVEREDPHOTO0.jpg"), Photos[0]);
  EXPECT_EQ(ReadBytes(Destination / "RECOVEREDPHOTO9.jpg"), Photos[9]);
  EXPECT_FALSE(std::filesystem::exists(Destination / "RECOVEREDPHOTO1.jpg"));

  Gui.Click(Id("btnMainMenu"));
  EXPECT_EQ(Face.ActiveWizardPage(), TWizardPage::tsSelectDrive);
  EXPECT_FALSE(Control("btnRecover").Visible);
}

// A photo whose tail a later photo took over is found up to where that one begins, marked
// damaged: its thumbnail carries the mark, the whole photo's does not.
TEST_F(WinFaceRoadTest, ADamagedPhotosThumbnailCarriesTheMark) {
  fixtures::TVolumeImageBuilder image(1 << 20);
  const std::vector<uint8_t> old = fixtures::MakeJpeg({fixtures::TJpegKind::Jfif, 160, 120, 7, 85});
  const std::vector<uint8_t> later = fixtures::MakeJpeg({fixtures::TJpegKind::Jfif, 64, 48, 8, 85});
  const int64_t oldSectors = static_cast<int64_t>(old.size()) / 512;
  ASSERT_GE(oldSectors, 4);
  image.PlaceAtSector(8, old);
  image.PlaceAtSector(8 + oldSectors - 1, later);
  image.WriteTo(Card.string());
  Start();
  ChooseTheCard();
  Gui.Click(Id("btnScan"));
  ASSERT_TRUE(Gui.MessageBoxes.empty()) << Gui.MessageBoxes.front();
  ASSERT_EQ(Control("lvFoundFiles").Rows.size(), 2u);

  auto red = [](const Win32Gui::TBitmapPixels& bitmap) {
    const size_t stride = (static_cast<size_t>(bitmap.Width) * 3 + 3) / 4 * 4;
    const uint8_t* pixel = bitmap.Bgr.data() + stride * (bitmap.Height - 1 - 6) + (bitmap.Width - 17) * 3;
    return pixel[2] == 0xC0 && pixel[1] == 0 && pixel[0] == 0;
  };
  ASSERT_EQ(Control("imgPreview1").Bitmap.Width, 105);
  ASSERT_EQ(Control("imgPreview2").Bitmap.Width, 105);
  EXPECT_TRUE(red(Control("imgPreview1").Bitmap));
  EXPECT_FALSE(red(Control("imgPreview2").Bitmap));
}

TEST_F(WinFaceRoadTest, RefusalsShowTheErrorBoxAndStayOnThePage) {
  Start();
  Gui.Click(Id("btnScan"));  // no drive chosen
  ASSERT_EQ(Gui.MessageBoxes.size(), 1u);
  EXPECT_EQ(Gui.MessageBoxes[0],
            "Error|Please Select A Memory Stick|" + std::to_string(Win32Gui::MbIconError));
  EXPECT_EQ(Face.ActiveWizardPage(), TWizardPage::tsSelectDrive);
}

// The menu item and F1 come as the same command; no browser shows the page beside the
// program, and the user is told where it lies.
TEST_F(WinFaceRoadTest, HelpOpensThePageThroughTheShell) {
  Start();
  Gui.Click(WinFaceLayout::kIdHelp);
  EXPECT_EQ(Gui.Opened, std::vector<std::string>{HelpPage});
  EXPECT_TRUE(Gui.MessageBoxes.empty());

  Gui.ShellResult = 31;  // no application is associated with the page
  Gui.Click(WinFaceLayout::kIdHelp);
  ASSERT_EQ(Gui.MessageBoxes.size(), 1u);
  EXPECT_EQ(Gui.MessageBoxes[0].rfind("Diruruzuz Help|", 0), 0u) << Gui.MessageBoxes[0];
}

// A close asked for while the scan runs ends the scan; the window goes when the scan's
// handler has returned, and the message loop ends with it.
TEST_F(WinFaceRoadTest, ACloseDuringTheScanWaitsForItsHandler) {
  Start();
  ChooseTheCard();
  bool destroyedDuringScan = true;
  Gui.OnPump = [&] {
    Gui.Send(Win32Gui::WmClose, 0, 0);
    destroyedDuringScan = Gui.Destroyed;
    Gui.OnPump = [&] { destroyedDuringScan = destroyedDuringScan || Gui.Destroyed; };
  };
  Gui.Click(Id("btnScan"));
  EXPECT_FALSE(destroyedDuringScan);
  EXPECT_FALSE(Gui.MainWindowShown);
  EXPECT_TRUE(Gui.Destroyed);
  EXPECT_EQ(Gui.QuitCode, 0);
}

// Toward the user the wheel turns to the next page; "About Diruruzuz..." tells the version.
TEST_F(WinFaceRoadTest, TheWheelTurnsPagesAndAboutTellsTheVersion) {
  Start();
  ChooseTheCard();
  Gui.Click(Id("btnScan"));
  Gui.Send(Win32Gui::WmMouseWheel, std::uintptr_t{0xFF88} << 16, 0);  // -120
  EXPECT_EQ(Control("tbAllPhotos").Position, 1);
  EXPECT_EQ(Control("cbFile1").Text, "File8");

  Gui.Click(WinFaceLayout::kIdAbout);
  ASSERT_EQ(Gui.MessageBoxes.size(), 1u);
  EXPECT_NE(Gui.MessageBoxes[0].find("1.2"), std::string::npos) << Gui.MessageBoxes[0];
  EXPECT_NE(Gui.MessageBoxes[0].find("|" + std::to_string(Win32Gui::MbIconInformation)),
            std::string::npos);
}

// A click on a thumbnail ticks it; a double click leaves the tick as it was and shows the
// photo larger, within the desktop.
TEST_F(WinFaceRoadTest, AThumbnailTicksByAClickAndShowsLargerByADoubleClick) {
  Start();
  ChooseTheCard();
  Gui.Click(Id("btnScan"));
  Gui.Notify(Id("imgPreview3"), Win32Gui::StnClicked);
  EXPECT_TRUE(Control("cbfile3").Checked);
  EXPECT_TRUE(Logic.RecoveredFiles[2].Selected);

  Gui.Notify(Id("imgPreview4"), Win32Gui::StnClicked);
  Gui.Notify(Id("imgPreview4"), Win32Gui::StnDblClk);
  EXPECT_FALSE(Logic.RecoveredFiles[3].Selected);
  EXPECT_EQ(Gui.PictureWindowCaption, "File3");
  EXPECT_GT(Gui.PictureWindow.Width, 0);
  EXPECT_LE(Gui.PictureWindow.Width, Gui.Desktop.Width);

  // Beyond the last find a thumbnail is empty: no tick, no larger view.
  Gui.MoveSlider(Id("tbAllPhotos"), 1);
  Gui.PictureWindowCaption.clear();
  Gui.Notify(Id("imgPreview5"), Win32Gui::StnDblClk);
  EXPECT_TRUE(Gui.PictureWindowCaption.empty());
  EXPECT_FALSE(Control("cbfile5").Checked);
}

// A drag of the slider turns the pages as it goes and tells the logic when it rests and
// when the handle is let go; the page it ends on has its pictures.
TEST_F(WinFaceRoadTest, ADragOfTheSliderTurnsPagesAndEndsWithThePictures) {
  Start();
  ChooseTheCard();
  Gui.Click(Id("btnScan"));
  const int slider = Id("tbAllPhotos");
  Gui.MoveSlider(slider, 1, Win32Gui::TbThumbTrack);
  EXPECT_TRUE(Face.SliderDragging());
  EXPECT_EQ(Control("cbFile1").Text, "File8");
  EXPECT_EQ(Gui.Timers.size(), 1u) << "the rest timer runs while the handle is held";
  Gui.TimerGoesOff(Gui.Timers.begin()->first);
  Gui.MoveSlider(slider, 1, Win32Gui::TbThumbPosition);
  Gui.EndSliderMove(slider);
  EXPECT_FALSE(Face.SliderDragging());
  EXPECT_TRUE(Gui.Timers.empty());
  EXPECT_EQ(Control("imgPreview1").Bitmap.Width, 105);
  EXPECT_EQ(Control("imgPreview2").Bitmap.Width, 105);
}

// The thumbnail decoders post from their own threads: the work runs on the window's thread,
// in the order it came, when the window's messages run; none runs once the window is gone.
TEST_F(WinFaceRoadTest, WorkPostedFromAnyThreadRunsWhenTheMessagesRun) {
  Start();
  std::vector<int> ran;
  std::thread decoder([&] {
    for (int i = 0; i < 3; ++i) Face.PostToWindowThread([&ran, i] { ran.push_back(i); });
  });
  decoder.join();
  EXPECT_TRUE(ran.empty());
  Face.LetPendingMessagesRun();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));

  Gui.Click(WinFaceLayout::kIdExit);
  ASSERT_TRUE(Gui.Destroyed);
  Face.PostToWindowThread([&ran] { ran.push_back(3); });
  Face.LetPendingMessagesRun();
  EXPECT_EQ(ran.size(), 3u);
}

// While the scan runs only "Stop" and the menu take input: a click that reached another
// control is dropped, not carried out.
TEST_F(WinFaceRoadTest, OnlyStopAndTheMenuAnswerWhileTheScanRuns) {
  Start();
  ChooseTheCard();
  Gui.OnPump = [&] {
    Gui.Click(Id("btnRestart"));
    Gui.OnPump = [&] { Gui.Click(Id("btnStop")); };
  };
  Gui.Click(Id("btnScan"));
  EXPECT_EQ(Face.ActiveWizardPage(), TWizardPage::tsShowPhotos);
  EXPECT_LT(Control("lvFoundFiles").Rows.size(), 10u) << "Stop ended the scan early";
}
