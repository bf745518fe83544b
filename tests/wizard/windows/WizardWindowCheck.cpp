// The native wizard as the running system shows it: the program is started, its window
// found by its caption, and every control looked at through the system's own calls.
// Windows only (run under wine on a virtual display). With DIRURUZUZ_SCREENSHOTS set to a
// folder, the pictures of the pages are saved there. With DIRURUZUZ_ROAD_DESTINATION set to
// a folder, a scan of drive E: (or of the image file DIRURUZUZ_ROAD_IMAGE names, opened with
// File, "Open Disk Image...") is driven through the window's messages and every photo
// found is recovered into that folder (scripts/test-windows-card.sh compares them with
// what the Linux tool recovers from the same card). On the way the larger view is opened
// and closed, "Main Menu" is double-clicked, and the longest time the window took to answer
// a message during the scan and the recovery is printed. DIRURUZUZ_WIZARD names another
// wizard to start than the build's (the installed one, or the one on a slow card). With
// DIRURUZUZ_MENU_DURING_SCAN set, the File menu is held open during the scan, whose bar
// must move on meanwhile.

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "wizard/windows/WinFaceLayout.h"

namespace {

// The program's path as the system names it: a Unix path lies on wine's drive Z:.
std::string WindowsPath(std::string path) {
  if (!path.empty() && path[0] == '/') path.insert(0, "Z:");
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

std::string TextOf(HWND window) {
  char text[512] = {};
  // WM_GETTEXT rather than GetWindowText: the controls belong to another program.
  SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  return text;
}

std::string ClassOf(HWND window) {
  char name[128] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

// Where `control` lies in the client area of `window`.
Win32Gui::TRect PlaceOf(HWND control, HWND window) {
  RECT rect{};
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

// Saves what `window` shows as a 24-bit bitmap file.
bool SaveScreenshot(HWND window, const std::string& path) {
  RECT rect{};
  GetWindowRect(window, &rect);
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  GdiFlush();
  const DWORD imageSize = static_cast<DWORD>((width * 3 + 3) / 4 * 4 * height);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info.bmiHeader;
  file.bfSize = file.bfOffBits + imageSize;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
  out.write(static_cast<const char*>(bits), imageSize);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return out.good();
}

class WizardWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Quoted: the path may hold blanks.
    // DIRURUZUZ_WIZARD names an installed wizard to look at instead of the build's.
    const char* installed = std::getenv("DIRURUZUZ_WIZARD");
    std::string command(1, '"');
    command.append(installed != nullptr ? installed : WindowsPath(DIRURUZUZ_WIZARD_PROGRAM))
        .push_back('"');
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &Program))
        << "cannot start " << command;
    WaitForInputIdle(Program.hProcess, 30000);
    for (int tries = 0; tries < 300 && Window == nullptr; ++tries) {
      Window = FindWindowA(nullptr, WinFaceLayout::kCaption.data());
      if (Window == nullptr) Sleep(100);
    }
  }

  static void TearDownTestSuite() {
    if (Window != nullptr) PostMessageA(Window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(Program.hProcess, 20000) != WAIT_OBJECT_0) {
      TerminateProcess(Program.hProcess, 1);
      ADD_FAILURE() << "the wizard did not end when its window was closed";
    }
    CloseHandle(Program.hThread);
    CloseHandle(Program.hProcess);
  }

  void SetUp() override { ASSERT_NE(Window, nullptr) << "the wizard's window never showed"; }

  static HWND Control(const char* name) {
    return GetDlgItem(Window, WinFaceLayout::Find(name)->Id);
  }
  static void ChooseDriveE();
  static bool OpenDiskImage(const char* image);
  static void CheckLargerView();
  static void DoubleClick(HWND button);

  static inline PROCESS_INFORMATION Program{};
  static inline HWND Window = nullptr;
};

}  // namespace

TEST_F(WizardWindowTest, OpensWithItsCaptionSizeAndMenu) {
  EXPECT_EQ(TextOf(Window), "Diruruzuz v1.2");
  RECT client{};
  GetClientRect(Window, &client);
  EXPECT_EQ(client.right, WinFaceLayout::kClientWidth);
  EXPECT_EQ(client.bottom, WinFaceLayout::kClientHeight);
  const LONG style = GetWindowLongA(Window, GWL_STYLE);
  EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0);
  EXPECT_NE(style & WS_SYSMENU, 0);

  // Its menu's captions belong to the program: the tests over the scripted Windows look at them.
  HMENU menu = GetMenu(Window);
  ASSERT_NE(menu, nullptr);
}

TEST_F(WizardWindowTest, EveryControlIsWhereTheLayoutPutsIt) {
  for (const auto& control : WinFaceLayout::Controls()) {
    SCOPED_TRACE(control.Name);
    HWND made = Control(control.Name);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(ClassOf(made), control.ClassName);
    const Win32Gui::TRect place = PlaceOf(made, Window), expected = WinFaceLayout::ClientRect(control);
    EXPECT_EQ(place.X, expected.X);
    EXPECT_EQ(place.Y, expected.Y);
    EXPECT_EQ(place.Width, expected.Width);
    // A combo box sizes itself to its font; the others keep their height.
    if (ClassOf(made) != WinFaceLayout::kComboBoxEx) {
      EXPECT_EQ(place.Height, expected.Height);
    }
    // The drive box keeps its text in its edit control, looked at below.
    if (ClassOf(made) == WinFaceLayout::kButton ||
        (control.Caption[0] != '\0' && ClassOf(made) != WinFaceLayout::kComboBoxEx)) {
      EXPECT_EQ(TextOf(made), control.Caption);
    }
    EXPECT_EQ(IsWindowVisible(made) != FALSE,
              control.Page == WinFaceLayout::TPage::SelectDrive && !control.Hidden);
  }
  EXPECT_FALSE(IsWindowEnabled(Control("btnMainMenu")));
  HWND edit = reinterpret_cast<HWND>(SendMessageA(Control("cbDriveBox"), CBEM_GETEDITCONTROL, 0, 0));
  EXPECT_EQ(TextOf(edit), "Please Select Memory Card");
}

namespace {

// Saves the window's picture as `name` in the screenshot folder, when one is named.
void Screenshot(HWND window, const char* name) {
  const char* folder = std::getenv("DIRURUZUZ_SCREENSHOTS");
  if (folder == nullptr) return;
  SetForegroundWindow(window);
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Sleep(500);
  EXPECT_TRUE(SaveScreenshot(window, std::string(folder) + "\\" + name)) << name;
}

// A click that the wizard handles to its end (a scan, a recovery) before this returns;
// false when it did not within `seconds`, as when a message box waits for the user.
bool ClickAndWait(HWND button, int seconds) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutA(button, BM_CLICK, 0, 0, SMTO_NORMAL,
                             static_cast<UINT>(seconds) * 1000, &result) != 0;
}

// The text of a message box the wizard shows, if any: what went wrong. The box is
// answered, so that the wizard can go on and be closed.
std::string MessageBoxText() {
  for (const char* caption : {"Error", "Diruruzuz"}) {
    HWND box = FindWindowA("#32770", caption);
    if (box == nullptr) continue;
    std::string text = caption;
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
      text += " | " + TextOf(child);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    return text;
  }
  return {};
}

// The longest time the wizard's window took to answer a message while its work ran.
DWORD LongestAnswerMs = 0;

// How long the window takes to answer a message that asks nothing of it.
void TimeAnAnswer(HWND window) {
  const DWORD asked = GetTickCount();
  DWORD_PTR result = 0;
  SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &result);
  LongestAnswerMs = std::max(LongestAnswerMs, GetTickCount() - asked);
}

// A click whose handler runs long (a scan, a recovery): true once `done` holds, false as
// soon as the wizard shows a message box instead, or after `seconds`. `told` says why.
// `meanwhile` is called at every look, every 10 ms, and the window is timed answering.
template <typename TDone, typename TMeanwhile>
bool ClickUntil(HWND button, TDone done, int seconds, std::string& told, TMeanwhile meanwhile) {
  PostMessageA(button, BM_CLICK, 0, 0);
  for (int waited = 0; waited < seconds * 100; ++waited) {
    Sleep(10);
    TimeAnAnswer(GetParent(button) != nullptr ? GetAncestor(button, GA_ROOT) : button);
    meanwhile();
    told = MessageBoxText();
    if (!told.empty()) return false;
    if (done()) return true;
  }
  told = "no answer within " + std::to_string(seconds) + " seconds";
  return false;
}

// The File menu opened from the keyboard, as Alt and the down arrow open it: the system's
// own menu loop then runs on the wizard's thread until the menu closes.
struct TMenuHeld {
  bool Opened = false;      // the menu showed
  bool StayedOpen = false;  // and still showed when it was closed
  LRESULT BarAtOpening = 0;
  LRESULT BarAtClosing = 0;
};

TMenuHeld HoldFileMenuOpen(HWND window, HWND bar, DWORD processId, DWORD milliseconds) {
  TMenuHeld held;
  SetForegroundWindow(window);
  PostMessageA(window, WM_SYSCOMMAND, SC_KEYMENU, 0);
  PostMessageA(window, WM_KEYDOWN, VK_DOWN, 0);
  HWND menu = nullptr;
  for (int tries = 0; tries < 300 && menu == nullptr; ++tries) {
    Sleep(10);
    menu = FindWindowA("#32768", nullptr);
    DWORD owner = 0;
    if (menu != nullptr) GetWindowThreadProcessId(menu, &owner);
    if (menu != nullptr && (owner != processId || !IsWindowVisible(menu))) menu = nullptr;
  }
  if (menu == nullptr) return held;
  held.Opened = true;
  held.BarAtOpening = SendMessageA(bar, PBM_GETPOS, 0, 0);
  for (DWORD waited = 0; waited < milliseconds; waited += 10) {
    Sleep(10);
    TimeAnAnswer(window);
  }
  held.StayedOpen = IsWindow(menu) && IsWindowVisible(menu);
  held.BarAtClosing = SendMessageA(bar, PBM_GETPOS, 0, 0);
  // The window's default handling ends the menu's loop.
  DWORD_PTR result = 0;
  SendMessageTimeoutA(window, WM_CANCELMODE, 0, 0, SMTO_NORMAL, 5000, &result);
  return held;
}

}  // namespace

// E: in the drive box, as the user picks it.
void WizardWindowTest::ChooseDriveE() {
  HWND box = Control("cbDriveBox");
  HWND boxText = reinterpret_cast<HWND>(SendMessageA(box, CBEM_GETEDITCONTROL, 0, 0));
  const int items = static_cast<int>(SendMessageA(box, CB_GETCOUNT, 0, 0));
  int chosen = -1;
  for (int item = 0; item < items && chosen < 0; ++item) {
    SendMessageA(box, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
    if (TextOf(boxText) == "E:\\") chosen = item;
  }
  ASSERT_GE(chosen, 0) << "E:\\ is not in the drive box (" << items << " items)";
}

// File, "Open Disk Image...": the file dialog is given `image` as the user would type it.
bool WizardWindowTest::OpenDiskImage(const char* image) {
  PostMessageA(Window, WM_COMMAND, WinFaceLayout::kIdOpenDiskImage, 0);
  HWND dialog = nullptr;
  for (int tries = 0; tries < 200 && dialog == nullptr; ++tries) {
    Sleep(50);
    dialog = FindWindowA("#32770", "Open Disk Image");
  }
  if (dialog == nullptr) {
    ADD_FAILURE() << "no file dialog";
    return false;
  }
  // The file name box: cmb13 in the explorer-style dialog, edt1 in the old one.
  for (int box : {0x47C, 0x480}) SetDlgItemTextA(dialog, box, image);
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  for (int tries = 0; tries < 200 && IsWindow(dialog); ++tries) Sleep(50);
  HWND boxText = reinterpret_cast<HWND>(
      SendMessageA(Control("cbDriveBox"), CBEM_GETEDITCONTROL, 0, 0));
  EXPECT_EQ(TextOf(boxText), image) << "the drive box does not show the image";
  return !IsWindow(dialog);
}

// The larger view of the first photo: a window of its own over the wizard, which takes the
// clicks on it, and closes with Esc and with its close box.
void WizardWindowTest::CheckLargerView() {
  const int id = WinFaceLayout::Find("imgPreview1")->Id;
  const bool ticked = SendMessageA(Control("cbFile1"), BM_GETCHECK, 0, 0) == BST_CHECKED;
  for (const char* closing : {"Esc", "its close box"}) {
    SCOPED_TRACE(closing);
    // A double click is a click and then the double click's own message.
    for (WORD notification : {WORD{STN_CLICKED}, WORD{STN_DBLCLK}})
      SendMessageA(Window, WM_COMMAND, MAKEWPARAM(id, notification),
                   reinterpret_cast<LPARAM>(Control("imgPreview1")));
    HWND view = FindWindowA("DiruruzuzLargerView", nullptr);
    ASSERT_NE(view, nullptr) << "the larger view did not open";
    EXPECT_EQ(GetWindow(view, GW_OWNER), Window);
    EXPECT_TRUE(IsWindowVisible(view));
    RECT place{};
    GetWindowRect(view, &place);
    const POINT middle{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
    EXPECT_EQ(GetAncestor(WindowFromPoint(middle), GA_ROOT), view)
        << "a click on the picture would reach the window behind it";
    if (std::string(closing) == "Esc") {
      Screenshot(view, "3a-larger-view.bmp");
      PostMessageA(view, WM_KEYDOWN, VK_ESCAPE, 0);
    } else {
      PostMessageA(view, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    for (int tries = 0; tries < 100 && IsWindow(view); ++tries) Sleep(50);
    EXPECT_FALSE(IsWindow(view)) << "the larger view did not close";
  }
  EXPECT_EQ(SendMessageA(Control("cbFile1"), BM_GETCHECK, 0, 0) == BST_CHECKED, ticked);
}

// Two clicks of the left button, as quick as a user's double click, in the middle of `button`.
void WizardWindowTest::DoubleClick(HWND button) {
  RECT place{};
  GetWindowRect(button, &place);
  SetForegroundWindow(Window);
  SetCursorPos((place.left + place.right) / 2, (place.top + place.bottom) / 2);
  INPUT clicks[4]{};
  const DWORD flags[4] = {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, MOUSEEVENTF_LEFTDOWN,
                          MOUSEEVENTF_LEFTUP};
  for (int i = 0; i < 4; ++i) {
    clicks[i].type = INPUT_MOUSE;
    clicks[i].mi.dwFlags = flags[i];
  }
  SendInput(4, clicks, sizeof(INPUT));
}

TEST_F(WizardWindowTest, ShowsItsFirstPage) {
  if (std::getenv("DIRURUZUZ_SCREENSHOTS") == nullptr)
    GTEST_SKIP() << "DIRURUZUZ_SCREENSHOTS names no folder";
  Screenshot(Window, "1-select-drive.bmp");
}

// The user's road: E: in the drive box, a destination, "Start Scan", a page turn, ticks,
// "Recover", "Main Menu".
TEST_F(WizardWindowTest, RecoversEveryPhotoOfDriveEThroughTheWindow) {
  const char* destination = std::getenv("DIRURUZUZ_ROAD_DESTINATION");
  if (destination == nullptr) GTEST_SKIP() << "DIRURUZUZ_ROAD_DESTINATION names no folder";

  const char* image = std::getenv("DIRURUZUZ_ROAD_IMAGE");
  if (image != nullptr) {
    ASSERT_TRUE(OpenDiskImage(image));
  } else {
    ChooseDriveE();
  }
  SendMessageA(Control("txtOutputFolder"), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(destination));

  // The scan page is on show for a moment only. It is taken as soon as the bar has moved,
  // which says that the scan has let the window draw; the redraw is answered when the scan
  // next lets messages through.
  bool scanPageTaken = false;
  const auto takeScanPage = [&] {
    const char* folder = std::getenv("DIRURUZUZ_SCREENSHOTS");
    if (scanPageTaken || folder == nullptr || !IsWindowVisible(Control("btnStop")) ||
        SendMessageA(Control("pbProgress"), PBM_GETPOS, 0, 0) == 0)
      return;
    RedrawWindow(Window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    scanPageTaken = SaveScreenshot(Window, std::string(folder) + "\\2-in-progress.bmp");
  };
  // With DIRURUZUZ_MENU_DURING_SCAN set (a wizard on a slow card), the File menu is held
  // open for two seconds once the bar has moved: the bar must move on meanwhile.
  const bool menuDuringScan = std::getenv("DIRURUZUZ_MENU_DURING_SCAN") != nullptr;
  std::optional<TMenuHeld> menuHeld;
  const auto meanwhile = [&] {
    takeScanPage();
    HWND bar = Control("pbProgress");
    if (!menuDuringScan || menuHeld || !IsWindowVisible(Control("btnStop")) ||
        SendMessageA(bar, PBM_GETPOS, 0, 0) == 0)
      return;
    menuHeld = HoldFileMenuOpen(Window, bar, Program.dwProcessId, 2000);
  };
  std::string told;
  ASSERT_TRUE(ClickUntil(Control("btnScan"), [] { return IsWindowVisible(Control("btnRecover")); },
                         120, told, meanwhile))
      << "the scan did not end on the photo page: " << told;
  if (menuDuringScan) {
    ASSERT_TRUE(menuHeld.has_value()) << "the scan ended before the menu could be opened";
    ASSERT_TRUE(menuHeld->Opened) << "the File menu did not open";
    EXPECT_TRUE(menuHeld->StayedOpen) << "the File menu closed by itself";
    EXPECT_GT(menuHeld->BarAtClosing, menuHeld->BarAtOpening)
        << "the scan's bar stood still while the menu was open";
    std::printf("while the File menu was open for 2 s the scan's bar moved from %ld to %ld\n",
                static_cast<long>(menuHeld->BarAtOpening),
                static_cast<long>(menuHeld->BarAtClosing));
  }
  if (!scanPageTaken && std::getenv("DIRURUZUZ_SCREENSHOTS") != nullptr)
    std::printf("the scan ended before its page could be taken\n");
  EXPECT_EQ(TextOf(Control("cbFile1")), "File0");
  const DWORD longestInScan = std::exchange(LongestAnswerMs, 0);
  Screenshot(Window, "3-show-photos.bmp");
  CheckLargerView();

  // A page turn: the slider's handle dragged to the next page and let go, as the slider's
  // owner hears of it.
  HWND slider = Control("tbAllPhotos");
  const LRESULT pages = SendMessageA(slider, TBM_GETRANGEMAX, 0, 0);
  if (pages >= 1) {
    SendMessageA(slider, TBM_SETPOS, TRUE, 1);
    for (WPARAM how : {MAKEWPARAM(TB_THUMBTRACK, 1), MAKEWPARAM(TB_THUMBPOSITION, 1),
                       WPARAM{TB_ENDTRACK}})
      SendMessageA(Window, WM_HSCROLL, how, reinterpret_cast<LPARAM>(slider));
    EXPECT_EQ(TextOf(Control("cbFile1")), "File8");
    Screenshot(Window, "4-second-page.bmp");
  }
  // Every photo ticked, one of them unticked and ticked again by its check box.
  ASSERT_TRUE(ClickAndWait(Control("btnSelectAll"), 30));
  ASSERT_TRUE(ClickAndWait(Control("cbFile1"), 30));
  EXPECT_EQ(SendMessageA(Control("cbFile1"), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  ASSERT_TRUE(ClickAndWait(Control("cbFile1"), 30));
  EXPECT_EQ(SendMessageA(Control("cbFile1"), BM_GETCHECK, 0, 0), BST_CHECKED);

  ASSERT_TRUE(ClickUntil(Control("btnRecover"),
                         [] {
                           return IsWindowVisible(Control("lvRecovering")) &&
                                  IsWindowEnabled(Control("btnMainMenu"));
                         },
                         120, told, [] {}))
      << "the recovery did not end: " << told;
  EXPECT_EQ(SendMessageA(Control("lvRecovering"), LVM_GETITEMCOUNT, 0, 0),
            SendMessageA(Control("lvFoundFiles"), LVM_GETITEMCOUNT, 0, 0));
  Screenshot(Window, "5-save-photos.bmp");
  std::printf("the window answered every message within %lu ms during the scan and %lu ms "
              "during the recovery (bar: 200 ms)\n",
              static_cast<unsigned long>(longestInScan), static_cast<unsigned long>(LongestAnswerMs));

  // A double click on "Main Menu": the first page shows, and its "Start Scan", which lies
  // where "Main Menu" was, does not take the second click.
  DoubleClick(Control("btnMainMenu"));
  Sleep(3000);
  EXPECT_TRUE(IsWindowVisible(Control("btnScan")));
  EXPECT_FALSE(IsWindowVisible(Control("btnStop"))) << "the second click started a scan";
  EXPECT_EQ(MessageBoxText(), "");
}
