// The native wizard as the running system shows it: the program is started, its window
// found by its caption, and every control looked at through the system's own calls.
// Windows only (run under wine on a virtual display). With DIRURUZUZ_SCREENSHOTS set to a
// folder, the window's picture is saved there.

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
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
    std::string command = "\"" + WindowsPath(DIRURUZUZ_WIZARD_PROGRAM) + "\"";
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

TEST_F(WizardWindowTest, ShowsItsFirstPage) {
  const char* folder = std::getenv("DIRURUZUZ_SCREENSHOTS");
  if (folder == nullptr) GTEST_SKIP() << "DIRURUZUZ_SCREENSHOTS names no folder";
  SetForegroundWindow(Window);
  RedrawWindow(Window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Sleep(500);
  EXPECT_TRUE(SaveScreenshot(Window, std::string(folder) + "\\select-drive.bmp"));
}
