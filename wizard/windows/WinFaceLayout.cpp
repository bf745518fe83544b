/*
 * Holds the native window's whole layout as constant data. kControls gives one row per control:
 * its page, the group box it lies in, its place there, and its styles. Find and FindById scan that
 * table; ClientRect turns a row's place into client-area coordinates using the page area and the
 * parent's row. The eight photo slots come from arithmetic in SlotImage and SlotCheckBox. The slot
 * name arrays hand their names to callers, who look them up with Find. The menus and shortcuts are
 * returned as data that share the same command ids.
 */
#include "wizard/windows/WinFaceLayout.h"

#include <array>
#include <string>

namespace WinFaceLayout {

namespace {

using namespace Win32Gui;

constexpr uint32_t kPush = WsTabStop | BsPushButton;
constexpr uint32_t kGroup = BsGroupBox;
constexpr uint32_t kLabel = SsLeft;
// SsNotify makes the static image send clicked and double-clicked notifications, which the face
// uses to tick a slot.
constexpr uint32_t kImage = SsBitmap | SsNotify;
// An auto check box flips its own tick on each click.
constexpr uint32_t kTick = WsTabStop | BsAutoCheckBox;
// A report view with details columns, one selected row at most, and a selection that stays visible
// when the list loses focus.
constexpr uint32_t kList = WsTabStop | LvsReport | LvsShowSelAlways | LvsSingleSel;

constexpr std::array<TColumn, 4> kFoundFilesColumns{{
    {"File Number", 75}, {"Photo Type", 75}, {"Found In", 75}, {"File Size", 100}}};
constexpr std::array<TColumn, 2> kRecoveringColumns{{{"File #", 50}, {"File Name", 400}}};

constexpr TPage kSelect = TPage::SelectDrive;
constexpr TPage kScan = TPage::InProgress;
constexpr TPage kPhotos = TPage::ShowPhotos;
constexpr TPage kSave = TPage::SavePhotos;

// Slot k of the photo page: its image and, 111 pixels lower, its check box; the upper row
// at 60, the lower one 152 pixels below it, the columns 120 pixels apart.
constexpr TControl SlotImage(const char* name, int id, int slot) {
  // Slot 6 gives column 1 and row 1, so its image lies at (132, 212) inside gbShowPhotos.
  const int column = (slot - 1) % 4, row = (slot - 1) / 4;
  return {name, id, kStatic, "", kPhotos, "gbShowPhotos",
          {12 + 120 * column, 60 + 152 * row, 105, 105}, kImage, 0, false, false, {}};
}
constexpr TControl SlotCheckBox(const char* name, int id, int slot) {
  const int column = (slot - 1) % 4, row = (slot - 1) / 4;
  // Slot 6's check box lies at (136, 323), 111 below its image. Check boxes start Hidden, so a
  // slot stays hidden until its check box is shown; the image rows are not hidden, only empty.
  return {name, id, kButton, "", kPhotos, "gbShowPhotos",
          {16 + 120 * column, 171 + 152 * row, 97, 17}, kTick, 0, false, true, {}};
}

// Ids run in hundreds by page (1000 to 1300), and each group box row comes before its children,
// which ClientRect and the window's building rely on. Group boxes use the Button class with the
// group box style. gbQuickSelect, lblPhotoCount, btnRestart and btnRecover have no parent, so they
// sit on the page below gbShowPhotos.
const TControl kControls[] = {
    // Select Drive
    {"gbSelectDrive", 1000, kButton, "Diruruzuz", kSelect, nullptr, {8, 8, 489, 481}, kGroup, 0, false, false, {}},
    {"imgLogo", 1001, kStatic, "", kSelect, "gbSelectDrive", {14, 24, 460, 178}, SsBitmap, 0, false, false, {}},
    {"Label3", 1002, kStatic, "Memory Card", kSelect, "gbSelectDrive", {40, 228, 300, 16}, kLabel, 0, true, false, {}},
    {"cbDriveBox", 1003, kComboBoxEx, "Please Select Memory Card", kSelect, "gbSelectDrive", {40, 248, 281, 23},
     WsTabStop | WsVScroll | CbsDropDown | CbsAutoHScroll, 0, false, false, {}},
    {"btnRefresh", 1004, kButton, "Refresh", kSelect, "gbSelectDrive", {330, 247, 75, 25}, kPush, 0, false, false, {}},
    {"Label4", 1005, kStatic, "Recovered Files Destination Folder", kSelect, "gbSelectDrive", {40, 296, 300, 16},
     kLabel, 0, true, false, {}},
    {"txtOutputFolder", 1006, kEdit, "", kSelect, "gbSelectDrive", {40, 316, 281, 23}, WsTabStop | EsAutoHScroll,
     WsExClientEdge, false, false, {}},
    {"btnBrowse", 1007, kButton, "Browse", kSelect, "gbSelectDrive", {330, 315, 75, 25}, kPush, 0, false, false, {}},
    {"btnScan", 1008, kButton, "Start Scan", kSelect, "gbSelectDrive", {398, 440, 75, 25}, kPush, 0, false, false, {}},
    // Process Drive
    {"gbScan", 1100, kButton, "Scan In  Progress, Please Wait...", kScan, nullptr, {8, 8, 489, 481}, kGroup, 0,
     false, false, {}},
    {"Label1", 1101, kStatic, "Progress", kScan, "gbScan", {16, 24, 300, 16}, kLabel, 0, true, false, {}},
    {"pbProgress", 1102, kProgressBar, "", kScan, "gbScan", {16, 44, 457, 17}, PbsSmooth, 0, false, false, {}},
    {"lblScanStatus", 1103, kStatic, "", kScan, "gbScan", {16, 64, 457, 16}, kLabel, 0, false, false, {}},
    {"Label2", 1104, kStatic, "Found Files", kScan, "gbScan", {16, 86, 300, 16}, kLabel, 0, true, false, {}},
    {"lvFoundFiles", 1105, kListView, "", kScan, "gbScan", {16, 106, 457, 325}, kList, WsExClientEdge, false, false,
     kFoundFilesColumns},
    {"btnStop", 1106, kButton, "Stop", kScan, "gbScan", {16, 442, 75, 25}, kPush, 0, false, false, {}},
    // Show Photos
    {"gbShowPhotos", 1200, kButton, "Select Photos To Recover", kPhotos, nullptr, {8, 8, 489, 385}, kGroup, 0, false,
     false, {}},
    {"tbAllPhotos", 1201, kTrackBar, "", kPhotos, "gbShowPhotos", {12, 20, 465, 33},
     WsTabStop | TbsHorz | TbsAutoTicks, 0, false, false, {}},
    SlotImage("imgPreview1", 1211, 1), SlotCheckBox("cbFile1", 1221, 1),
    SlotImage("imgPreview2", 1212, 2), SlotCheckBox("cbfile2", 1222, 2),
    SlotImage("imgPreview3", 1213, 3), SlotCheckBox("cbfile3", 1223, 3),
    SlotImage("imgPreview4", 1214, 4), SlotCheckBox("cbfile4", 1224, 4),
    SlotImage("imgPreview5", 1215, 5), SlotCheckBox("cbfile5", 1225, 5),
    SlotImage("imgPreview6", 1216, 6), SlotCheckBox("cbfile6", 1226, 6),
    SlotImage("imgPreview7", 1217, 7), SlotCheckBox("cbfile7", 1227, 7),
    SlotImage("imgPreview8", 1218, 8), SlotCheckBox("cbfile8", 1228, 8),
    {"gbQuickSelect", 1230, kButton, "Quick Select", kPhotos, nullptr, {8, 420, 177, 57}, kGroup, 0, false, false, {}},
    {"btnSelectAll", 1231, kButton, "Select All", kPhotos, "gbQuickSelect", {8, 22, 75, 25}, kPush, 0, false, false,
     {}},
    {"btnDeselect", 1232, kButton, "Deselect All", kPhotos, "gbQuickSelect", {92, 22, 77, 25}, kPush, 0, false,
     false, {}},
    {"lblPhotoCount", 1233, kStatic, "", kPhotos, nullptr, {16, 398, 481, 16}, kLabel, 0, false, false, {}},
    {"btnRestart", 1234, kButton, "Restart", kPhotos, nullptr, {340, 446, 75, 25}, kPush, 0, false, false, {}},
    {"btnRecover", 1235, kButton, "Recover", kPhotos, nullptr, {422, 446, 75, 25}, kPush, 0, false, false, {}},
    // Save Photos
    {"gbRecovering", 1300, kButton, "Recovering", kSave, nullptr, {8, 8, 489, 481}, kGroup, 0, false, false, {}},
    {"Label5", 1301, kStatic, "Progress", kSave, "gbRecovering", {16, 24, 300, 16}, kLabel, 0, true, false, {}},
    {"pbRecoverProgress", 1302, kProgressBar, "", kSave, "gbRecovering", {16, 44, 457, 17}, 0, 0, false, false, {}},
    {"Label6", 1303, kStatic, "Recovered Info", kSave, "gbRecovering", {16, 76, 300, 16}, kLabel, 0, true, false,
     {}},
    {"lvRecovering", 1304, kListView, "", kSave, "gbRecovering", {16, 96, 457, 289}, kList, WsExClientEdge, false,
     false, kRecoveringColumns},
    {"lblRecoverSummary", 1306, kStatic, "", kSave, "gbRecovering", {16, 390, 457, 46}, kLabel, 0, false, false,
     {}},
    {"btnOpenFolder", 1307, kButton, "Open Folder", kSave, "gbRecovering", {288, 440, 100, 25}, kPush | WsDisabled,
     0, false, false, {}},
    {"btnMainMenu", 1305, kButton, "Main Menu", kSave, "gbRecovering", {398, 440, 75, 25}, kPush | WsDisabled, 0,
     false, false, {}},
};

// Index k-1 holds slot k's name, and each name must match its table row exactly, because Find
// compares case and all.
constexpr const char* kSlotImages[kSlotCount] = {"imgPreview1", "imgPreview2", "imgPreview3",
                                                  "imgPreview4", "imgPreview5", "imgPreview6",
                                                  "imgPreview7", "imgPreview8"};
constexpr const char* kSlotCheckBoxes[kSlotCount] = {"cbFile1", "cbfile2", "cbfile3", "cbfile4",
                                                      "cbfile5", "cbfile6", "cbfile7", "cbfile8"};

}  // namespace

// Hands out the whole table in its declared order.
std::span<const TControl> Controls() { return kControls; }

const TControl* Find(std::string_view name) {
  // A linear scan that returns the first exact match, so "cbfile1" would not find "cbFile1".
  for (const TControl& control : kControls)
    if (name == control.Name) return &control;
  return nullptr;
}

// The same linear scan as Find, keyed by control id instead of name.
const TControl* FindById(int id) {
  for (const TControl& control : kControls)
    if (control.Id == id) return &control;
  return nullptr;
}

// btnSelectAll lies at (8, 22) in gbQuickSelect at (8, 420). Adding the page area's (16, 8) gives
// (32, 450). Only one level of group box is added, so a named Parent must be a table row whose own
// Parent is null.
TRect ClientRect(const TControl& control) {
  TRect rect = control.Rect;
  rect.X += kPageArea.X;
  rect.Y += kPageArea.Y;
  if (control.Parent != nullptr) {
    const TRect& group = Find(control.Parent)->Rect;
    rect.X += group.X;
    rect.Y += group.Y;
  }
  return rect;
}

std::vector<TMenu> Menus() {
  // The text after the tab only shows the shortcut beside the item. The keys themselves act
  // through Accelerators, which send these same ids.
  return {{"File", {{kIdOpenDiskImage, "Open Disk Image...\tCtrl+O"}, {0, ""}, {kIdExit, "Exit"}}},
          {"Help", {{kIdHelp, "Diruruzuz Help\tF1"}, {kIdAbout, "About Diruruzuz..."}}}};
}

std::vector<TAccelerator> Accelerators() {
  // FVirtKey makes 'O' and VkF1 virtual-key codes; FControl requires Ctrl to be held with O.
  return {{FVirtKey | FControl, 'O', kIdOpenDiskImage}, {FVirtKey, VkF1, kIdHelp}};
}

// Slot must be from 1 to kSlotCount, since it indexes the arrays at slot-1 without a check.
const char* SlotImageName(int slot) { return kSlotImages[slot - 1]; }
const char* SlotCheckBoxName(int slot) { return kSlotCheckBoxes[slot - 1]; }

}  // namespace WinFaceLayout
