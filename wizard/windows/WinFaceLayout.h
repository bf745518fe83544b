#pragma once
// The native window's fixed layout as data: one row per control with its window class,
// id, caption, place and styles. The window is built from this table alone, and the tests
// compare it with the Qt window's form, so both faces keep one layout.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "wizard/windows/Win32Gui.h"

namespace WinFaceLayout {

// The client area, the page control's place in it and the window's caption.
inline constexpr int kClientWidth = 548;
inline constexpr int kClientHeight = 539;
inline constexpr Win32Gui::TRect kPageArea{16, 8, 513, 505};
inline constexpr std::string_view kCaption = "Diruruzuz v1.2";

// The four pages, in their order; only one is shown at a time.
enum class TPage { SelectDrive, InProgress, ShowPhotos, SavePhotos };
inline constexpr int kPageCount = 4;

// Window classes of the system and its common controls.
inline constexpr const char* kButton = "Button";
inline constexpr const char* kStatic = "Static";
inline constexpr const char* kEdit = "Edit";
inline constexpr const char* kComboBoxEx = "ComboBoxEx32";
inline constexpr const char* kProgressBar = "msctls_progress32";
inline constexpr const char* kListView = "SysListView32";
inline constexpr const char* kTrackBar = "msctls_trackbar32";

struct TColumn {
  const char* Caption;
  int Width;
};

struct TControl {
  const char* Name;       // the control's name in the wizard ("btnScan")
  int Id;                 // its control id, unique in the window
  const char* ClassName;  // one of the classes above
  const char* Caption;    // its caption or initial text
  TPage Page;
  const char* Parent;    // the group box it lies in, or nullptr for the page itself
  Win32Gui::TRect Rect;  // in its parent: the group box, or the page
  uint32_t Style;        // beyond WS_CHILD, which every control has
  uint32_t ExStyle;
  bool Bold;
  bool Hidden;                       // hidden even while its page is on show, at start
  std::span<const TColumn> Columns;  // a list view's columns
};

// Every control, parents before their children.
std::span<const TControl> Controls();

// The control named `name`; nullptr when there is none.
const TControl* Find(std::string_view name);
const TControl* FindById(int id);

// Where `control` lies in the window's client area: its own place, moved by its group
// box's and the page control's.
Win32Gui::TRect ClientRect(const TControl& control);

// The ids of the menu's items.
inline constexpr int kIdOpenDiskImage = 101;
inline constexpr int kIdExit = 102;
inline constexpr int kIdHelp = 103;
inline constexpr int kIdAbout = 104;

// The menu bar: File ("Open Disk Image...", "Exit") and Help ("Diruruzuz Help", F1, and
// "About Diruruzuz...").
std::vector<Win32Gui::TMenu> Menus();
// Its keyboard shortcuts: Ctrl+O and F1.
std::vector<Win32Gui::TAccelerator> Accelerators();

// The slots of the photo page: image k and check box k, for k from 1 to 8.
inline constexpr int kSlotCount = 8;
const char* SlotImageName(int slot);
const char* SlotCheckBoxName(int slot);

// Resource ids of the program's icon, the drive icon and the logo.
inline constexpr int kApplicationIcon = 1;
inline constexpr int kDriveIcon = 2;
inline constexpr int kLogoBitmap = 3;

}  // namespace WinFaceLayout
