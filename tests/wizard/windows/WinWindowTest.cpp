// The native window over a scripted Windows: what it makes from its layout, how it shows
// its pages and what the messages of the system make it do.

#include "wizard/windows/WinWindow.h"

#include <gtest/gtest.h>

#include "wizard/windows/FakeWin32Gui.h"

using Win32Gui::TRect;
using WinFaceLayout::TPage;

namespace {

class WinWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Window.Create({[this](int id, uint32_t notification) {
                     Commands.push_back({id, notification});
                   },
                   [this](uint32_t) { ++SliderMoves; }, [this] { return MayClose; },
                   [this] { ++WorkPosted; }, [this](int angle) { Wheel.push_back(angle); },
                   [this](std::uintptr_t id) { TimersGoneOff.push_back(id); }});
  }
  TFakeWin32Gui::TFakeControl& Control(const char* name) {
    return Gui.Control(WinFaceLayout::Find(name)->Id);
  }

  TFakeWin32Gui Gui;
  TWinWindow Window{Gui};
  std::vector<std::pair<int, uint32_t>> Commands;
  int SliderMoves = 0;
  int WorkPosted = 0;
  std::vector<std::uintptr_t> TimersGoneOff;
  std::vector<int> Wheel;
  bool MayClose = true;
};

}  // namespace

TEST_F(WinWindowTest, MakesTheWindowAndEveryControlOfTheLayout) {
  EXPECT_EQ(Gui.Caption, "Diruruzuz v1.2");
  EXPECT_EQ(Gui.ClientWidth, 548);
  EXPECT_EQ(Gui.ClientHeight, 539);
  // A fixed border with the system menu and close box only; drawn double-buffered.
  EXPECT_EQ(Gui.Style & (Win32Gui::WsCaption | Win32Gui::WsSysMenu),
            Win32Gui::WsCaption | Win32Gui::WsSysMenu);
  EXPECT_EQ(Gui.Style & 0x00070000u & ~Win32Gui::WsSysMenu, 0u) << "no minimise, maximise or sizing";
  EXPECT_NE(Gui.ExStyle & Win32Gui::WsExComposited, 0u);
  EXPECT_EQ(Gui.Menus.size(), 2u);
  ASSERT_EQ(Gui.Controls.size(), WinFaceLayout::Controls().size());
  for (const auto& control : WinFaceLayout::Controls()) {
    SCOPED_TRACE(control.Name);
    const auto& made = Gui.Control(control.Id);
    EXPECT_EQ(made.Parent, Gui.MainWindow);
    EXPECT_EQ(made.ClassName, control.ClassName);
    EXPECT_EQ(made.Bold, control.Bold);
    EXPECT_NE(made.Style & Win32Gui::WsChild, 0u);
    const TRect rect = WinFaceLayout::ClientRect(control);
    EXPECT_EQ(made.Rect.X, rect.X);
    EXPECT_EQ(made.Rect.Y, rect.Y);
    EXPECT_EQ(made.Rect.Width, rect.Width);
    // The drive box is made as tall as its open list; the others at their height.
    if (made.ClassName == "ComboBoxEx32")
      EXPECT_GT(made.Rect.Height, rect.Height);
    else
      EXPECT_EQ(made.Rect.Height, rect.Height);
  }
}

TEST_F(WinWindowTest, ControlsStartAsTheWizardsFirstPageShowsThem) {
  EXPECT_EQ(Window.ActivePage(), TPage::SelectDrive);
  for (const auto& control : WinFaceLayout::Controls())
    EXPECT_EQ(Gui.Control(control.Id).Visible, control.Page == TPage::SelectDrive) << control.Name;
  EXPECT_FALSE(Control("btnMainMenu").Enabled);
  EXPECT_EQ(Control("cbDriveBox").Text, "Please Select Memory Card");
  EXPECT_EQ(Control("cbDriveBox").IconResource, WinFaceLayout::kDriveIcon);
  EXPECT_EQ(Control("cbDriveBox").MinVisible, 8);
  EXPECT_EQ(Control("imgLogo").BitmapResource, WinFaceLayout::kLogoBitmap);
  EXPECT_EQ(Control("tbAllPhotos").RangeMax, 0);
  // The columns' widths: at least the layout's, more where a caption needs it (tested below).
  const auto captions = [](const TFakeWin32Gui::TFakeControl& list) {
    std::vector<std::pair<std::string, bool>> columns;
    for (const auto& [caption, width] : list.Columns) columns.emplace_back(caption, width >= 50);
    return columns;
  };
  const auto& found = Control("lvFoundFiles");
  EXPECT_EQ(captions(found), (std::vector<std::pair<std::string, bool>>{
                                 {"File Number", true}, {"Photo Type", true}, {"Found In", true},
                                 {"File Size", true}}));
  EXPECT_NE(found.ExtendedListStyle & Win32Gui::LvsExGridLines, 0u);
  EXPECT_EQ(captions(Control("lvRecovering")),
            (std::vector<std::pair<std::string, bool>>{{"File #", true}, {"File Name", true}}));
}

TEST_F(WinWindowTest, APageShowsOnlyItsOwnControlsThatAreNotHidden) {
  Window.ShowPage(TPage::ShowPhotos);
  for (const auto& control : WinFaceLayout::Controls())
    EXPECT_EQ(Gui.Control(control.Id).Visible, control.Page == TPage::ShowPhotos && !control.Hidden)
        << control.Name;
  // A check box shown while its page is away shows when its page comes back, and not before.
  Window.ShowPage(TPage::SelectDrive);
  Window.SetVisible("cbfile3", true);
  EXPECT_FALSE(Control("cbfile3").Visible);
  Window.ShowPage(TPage::ShowPhotos);
  EXPECT_TRUE(Control("cbfile3").Visible);
  Window.SetVisible("cbfile3", false);
  EXPECT_FALSE(Control("cbfile3").Visible);
}

TEST_F(WinWindowTest, HandsClicksMenuCommandsAndSliderMovesToItsHandlers) {
  Gui.Click(WinFaceLayout::Find("btnScan")->Id);
  Gui.Click(WinFaceLayout::kIdHelp);
  Gui.Notify(WinFaceLayout::Find("cbDriveBox")->Id, Win32Gui::CbnSelChange);
  EXPECT_EQ(Commands, (std::vector<std::pair<int, uint32_t>>{
                          {1008, Win32Gui::BnClicked}, {WinFaceLayout::kIdHelp, 0}, {1003, Win32Gui::CbnSelChange}}));
  Window.SetSliderRange(0, 3);
  Gui.MoveSlider(WinFaceLayout::Find("tbAllPhotos")->Id, 2);
  EXPECT_EQ(SliderMoves, 1);
  EXPECT_EQ(Window.SliderPosition(), 2);
  // The wheel's turn, away from the user and back, comes signed.
  Gui.Send(Win32Gui::WmMouseWheel, std::uintptr_t{120} << 16, 0);
  Gui.Send(Win32Gui::WmMouseWheel, std::uintptr_t{0xFF88} << 16, 0);
  EXPECT_EQ(Wheel, (std::vector<int>{120, -120}));
  // Another control's scroll message is no slider move.
  Gui.Send(Win32Gui::WmHScroll, 0, static_cast<std::intptr_t>(Gui.HandleOf(1102)));
  EXPECT_EQ(SliderMoves, 1);
}

// Posted work is handed over by the message loop, not at once; a window that is gone
// takes none.
TEST_F(WinWindowTest, PostedWorkWaitsForTheMessageLoop) {
  EXPECT_TRUE(Window.PostWork());
  EXPECT_EQ(WorkPosted, 0);
  Gui.DeliverPosted();
  EXPECT_EQ(WorkPosted, 1);
  Gui.Send(Win32Gui::WmClose, 0, 0);
  EXPECT_FALSE(Window.PostWork());
}

TEST_F(WinWindowTest, ItsTimersGoOffOnce) {
  Window.StartTimer(1, 300);
  Gui.TimerGoesOff(1);
  Gui.TimerGoesOff(1);
  EXPECT_EQ(TimersGoneOff, std::vector<std::uintptr_t>{1});
  Window.StartTimer(1, 300);
  Window.StopTimer(1);
  Gui.TimerGoesOff(1);
  EXPECT_EQ(TimersGoneOff.size(), 1u);
}

TEST_F(WinWindowTest, ClosesOnlyWhenItsHandlerLetsIt) {
  MayClose = false;
  Gui.Send(Win32Gui::WmClose, 0, 0);
  EXPECT_FALSE(Gui.Destroyed);
  MayClose = true;
  Gui.Send(Win32Gui::WmClose, 0, 0);
  EXPECT_TRUE(Gui.Destroyed);
  EXPECT_EQ(Gui.QuitCode, 0);
}

TEST_F(WinWindowTest, ControlsTakeTheirStates) {
  Window.AddRow("lvRecovering", {"0", "D:\\RECOVEREDPHOTO0.jpg"});
  Window.AddRow("lvRecovering", {"3", "D:\\RECOVEREDPHOTO3.jpg"});
  EXPECT_EQ(Control("lvRecovering").Rows.size(), 2u);
  Window.ScrollToLastRow("lvRecovering");
  EXPECT_EQ(Control("lvRecovering").EnsuredVisibleRow, 1);
  Window.ClearRows("lvRecovering");
  EXPECT_TRUE(Control("lvRecovering").Rows.empty());

  Window.AddDrive("E:\\", true);
  Window.ClearDrives("Please Select Memory Card To Scan");
  Window.AddDrive("F:\\", false);
  EXPECT_EQ(Control("cbDriveBox").Items, (std::vector<std::pair<std::string, int>>{{"F:\\", -1}}));
  EXPECT_EQ(Window.Text("cbDriveBox"), "Please Select Memory Card To Scan");
  EXPECT_EQ(Window.ChosenDrive(), -1);

  Window.SetChecked("cbFile1", true);
  EXPECT_TRUE(Window.Checked("cbFile1"));
  Window.SetProgressRange("pbRecoverProgress", 0, 9);
  Window.SetProgressPosition("pbRecoverProgress", 9);
  EXPECT_EQ(Control("pbRecoverProgress").RangeMax, 9);
  EXPECT_EQ(Control("pbRecoverProgress").Position, 9);
  Window.Enable("btnMainMenu", true);
  EXPECT_TRUE(Control("btnMainMenu").Enabled);

  Window.ShowPicture(8, {1, 2, 3}, 1, 1);
  EXPECT_EQ(Control("imgPreview8").Bitmap.Width, 105);
  Window.ShowPicture(8, {}, 0, 0);
  EXPECT_TRUE(Control("imgPreview8").Bitmap.Bgr.empty());
  EXPECT_THROW(Window.SetText("lblNoSuchControl", "x"), std::logic_error);
}

TEST_F(WinWindowTest, ListColumnsShowTheirTextsWholeAndANewListStartsAtTheLeft) {
  auto& list = Control("lvFoundFiles");
  // A text shows whole where its column is wider than the text and the list's margins.
  const auto fits = [](const std::string& text, int width) {
    return width >= TFakeWin32Gui::kCharacterWidth * static_cast<int>(text.size()) + 12;
  };
  const auto widths = [&] {
    std::vector<int> all;
    for (const auto& [caption, width] : list.Columns) all.push_back(width);
    return all;
  };
  for (const auto& [caption, width] : list.Columns) EXPECT_TRUE(fits(caption, width)) << caption;
  const std::vector<int> captionWidths = widths();

  const std::string damaged = "RAW (damaged: this photo breaks off part way; the rest is lost)";
  Window.AddRow("lvFoundFiles", {"1", "JPEG", damaged, "212963"});
  EXPECT_TRUE(fits(damaged, list.Columns[2].second));
  const int widened = list.Columns[2].second;
  Window.AddRow("lvFoundFiles", {"2", "JPEG", "RAW", "9"});
  EXPECT_EQ(list.Columns[2].second, widened) << "a shorter text leaves the column as it is";

  list.ScrolledLeftBy = 0;
  Window.ClearRows("lvFoundFiles");
  EXPECT_GT(list.ScrolledLeftBy, 100000);
  EXPECT_EQ(widths(), captionWidths);
}

// "Main Menu" where the first page has "Start Scan": the second click of a double click
// on it must not start a scan.
TEST_F(WinWindowTest, DropsTheSecondClickOfADoubleClickThatLandsOnAnotherPage) {
  using Win32Gui::WmLButtonDown, Win32Gui::WmLButtonUp, Win32Gui::WmLButtonDblClk;
  Window.ShowPage(TPage::SavePhotos);
  EXPECT_FALSE(Gui.Button(WmLButtonDown, 1000, 500, 450));
  EXPECT_FALSE(Gui.Button(WmLButtonUp, 1080, 500, 450));
  Window.ShowPage(TPage::SelectDrive);  // what the click did
  EXPECT_TRUE(Gui.Button(WmLButtonDown, 1200, 501, 451));
  EXPECT_TRUE(Gui.Button(WmLButtonUp, 1260, 501, 451)) << "its release goes with it";
  // A later click on the new page, and a double click on one page, are the user's own.
  EXPECT_FALSE(Gui.Button(WmLButtonDown, 1800, 500, 450));
  EXPECT_FALSE(Gui.Button(WmLButtonUp, 1850, 500, 450));
  EXPECT_FALSE(Gui.Button(WmLButtonDblClk, 1900, 500, 450));
  EXPECT_FALSE(Gui.Button(WmLButtonUp, 1950, 500, 450));
}

TEST(SecondClickGuardTest, ASecondPressIsDroppedOnlySoonNearAndOnAnotherPage) {
  struct TCase {
    uint32_t Time;
    int X, Y, Page;
    bool Dropped;
  };
  // The first press at time 0xFFFFFF00, at (100, 100) on page 0, with a 500 ms interval and
  // a 4 by 4 rectangle; the clock wraps around between the two presses.
  const TCase cases[] = {
      {0xFFFFFF00u + 400, 101, 99, 1, true},   {0xFFFFFF00u + 500, 102, 102, 1, true},
      {0xFFFFFF00u + 501, 100, 100, 1, false},  // too late
      {0xFFFFFF00u + 100, 103, 100, 1, false},  // too far
      {0xFFFFFF00u + 100, 100, 100, 0, false},  // the same page: a double click of its own
  };
  for (const TCase& c : cases) {
    TSecondClickGuard guard(500, 4, 4);
    EXPECT_FALSE(guard.DropPress(0xFFFFFF00u, 100, 100, 0));
    EXPECT_FALSE(guard.DropRelease());
    EXPECT_EQ(guard.DropPress(c.Time, c.X, c.Y, c.Page), c.Dropped) << c.Time << " " << c.X;
    EXPECT_EQ(guard.DropRelease(), c.Dropped);
  }
}

TEST(WinWindowCreateTest, RaisesWhenTheSystemRefusesAControl) {
  TFakeWin32Gui gui;
  gui.RefusedClasses = {"SysListView32"};
  TWinWindow window(gui);
  EXPECT_THROW(window.Create({}), EWindowNotCreated);
  TFakeWin32Gui bare;
  bare.CommonControlsPresent = false;
  TWinWindow without(bare);
  EXPECT_THROW(without.Create({}), EWindowNotCreated);
}
