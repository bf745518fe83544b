#pragma once
// A thin layer of our own over the Win32 window calls that the native wizard window makes,
// with plain types, so that the window's logic builds and is tested on every platform
// against a scripted fake. The real binding (WindowsGuiBinding.cpp) is built only for
// Windows and forwards each call to the system.
//
// Plain calls keep the name, argument order and result of the Win32 call they stand for.
// Where the system takes a record whose layout differs between 32- and 64-bit builds (a
// list-view column or row, a combo-box item, a bitmap), the layer offers one call per
// use instead, named after the message it sends, and the binding fills the record.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Win32Gui {

// A window or control; 0 is none.
using HWND_ = std::uintptr_t;

// Window styles.
inline constexpr uint32_t WsOverlapped = 0x00000000;
inline constexpr uint32_t WsCaption = 0x00C00000;
inline constexpr uint32_t WsSysMenu = 0x00080000;
inline constexpr uint32_t WsChild = 0x40000000;
inline constexpr uint32_t WsVisible = 0x10000000;
inline constexpr uint32_t WsDisabled = 0x08000000;
inline constexpr uint32_t WsClipChildren = 0x02000000;
inline constexpr uint32_t WsVScroll = 0x00200000;
inline constexpr uint32_t WsTabStop = 0x00010000;
inline constexpr uint32_t WsGroup = 0x00020000;
inline constexpr uint32_t WsExClientEdge = 0x00000200;
inline constexpr uint32_t WsExComposited = 0x02000000;  // the window draws double-buffered

// Control styles.
inline constexpr uint32_t BsPushButton = 0x0;
inline constexpr uint32_t BsAutoCheckBox = 0x3;
inline constexpr uint32_t BsGroupBox = 0x7;
inline constexpr uint32_t EsAutoHScroll = 0x80;
inline constexpr uint32_t CbsDropDown = 0x2;
inline constexpr uint32_t CbsAutoHScroll = 0x40;
inline constexpr uint32_t SsLeft = 0x0;
inline constexpr uint32_t SsBitmap = 0xE;
inline constexpr uint32_t SsNotify = 0x100;
inline constexpr uint32_t PbsSmooth = 0x1;
inline constexpr uint32_t LvsReport = 0x1;
inline constexpr uint32_t LvsShowSelAlways = 0x8;
inline constexpr uint32_t LvsSingleSel = 0x4;
inline constexpr uint32_t LvsExGridLines = 0x1;
inline constexpr uint32_t LvsExFullRowSelect = 0x20;
inline constexpr uint32_t TbsAutoTicks = 0x1;
inline constexpr uint32_t TbsHorz = 0x0;

// Messages and notifications the window sends or handles.
inline constexpr uint32_t WmDestroy = 0x0002;
inline constexpr uint32_t WmClose = 0x0010;
inline constexpr uint32_t WmCommand = 0x0111;
inline constexpr uint32_t WmTimer = 0x0113;
inline constexpr uint32_t WmHScroll = 0x0114;
inline constexpr uint32_t WmLButtonDown = 0x0201;
inline constexpr uint32_t WmLButtonUp = 0x0202;
inline constexpr uint32_t WmLButtonDblClk = 0x0203;
inline constexpr uint32_t WmMouseWheel = 0x020A;
inline constexpr uint32_t WmApp = 0x8000;  // the first message number free for the program
inline constexpr uint32_t BnClicked = 0;
inline constexpr uint32_t CbnSelChange = 1;
inline constexpr uint32_t CbnEditChange = 5;
inline constexpr uint32_t StnClicked = 0;
inline constexpr uint32_t StnDblClk = 1;
// The low word of a trackbar's WM_HSCROLL: what moved it.
inline constexpr uint32_t TbThumbPosition = 4;  // the dragged handle let go
inline constexpr uint32_t TbThumbTrack = 5;     // the handle dragged
inline constexpr uint32_t TbEndTrack = 8;       // a move of any kind has ended
inline constexpr uint32_t BmGetCheck = 0x00F0;
inline constexpr uint32_t BmSetCheck = 0x00F1;
inline constexpr uint32_t BmClick = 0x00F5;
inline constexpr uint32_t CbGetCurSel = 0x0147;
inline constexpr uint32_t CbResetContent = 0x014B;
inline constexpr uint32_t CbSetCurSel = 0x014E;
inline constexpr uint32_t CbSetMinVisible = 0x1701;
inline constexpr uint32_t PbmSetPos = 0x0402;
inline constexpr uint32_t PbmSetRange32 = 0x0406;
inline constexpr uint32_t PbmGetRange = 0x0407;
inline constexpr uint32_t PbmGetPos = 0x0408;
inline constexpr uint32_t TbmGetPos = 0x0400;
inline constexpr uint32_t TbmGetRangeMin = 0x0401;
inline constexpr uint32_t TbmGetRangeMax = 0x0402;
inline constexpr uint32_t TbmSetPos = 0x0405;
inline constexpr uint32_t TbmSetRangeMin = 0x0407;
inline constexpr uint32_t TbmSetRangeMax = 0x0408;
inline constexpr uint32_t TbmSetPageSize = 0x0415;
inline constexpr uint32_t LvmDeleteAllItems = 0x1009;
inline constexpr uint32_t LvmEnsureVisible = 0x1013;
inline constexpr uint32_t LvmGetItemCount = 0x1004;
inline constexpr uint32_t LvmSetExtendedListViewStyle = 0x1036;
inline constexpr uint32_t LvmScroll = 0x1014;
inline constexpr uint32_t LvmSetColumnWidth = 0x101E;

// ShowWindow commands.
inline constexpr int SwHide = 0;
inline constexpr int SwShowNormal = 1;
inline constexpr int SwShow = 5;

// MessageBoxA types and results.
inline constexpr uint32_t MbOk = 0x0;
inline constexpr uint32_t MbYesNo = 0x4;
inline constexpr uint32_t MbIconError = 0x10;
inline constexpr uint32_t MbIconQuestion = 0x20;
inline constexpr uint32_t MbIconInformation = 0x40;
inline constexpr int IdOk = 1;
inline constexpr int IdYes = 6;
inline constexpr int IdNo = 7;

// Virtual keys and accelerator flags.
inline constexpr uint16_t VkF1 = 0x70;
inline constexpr uint8_t FVirtKey = 0x01;
inline constexpr uint8_t FControl = 0x08;

// A rectangle in a window's client area.
struct TRect {
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  friend bool operator==(const TRect&, const TRect&) = default;
};

// One menu of the menu bar: its caption and its items; an item with id 0 is a separator.
struct TMenuItem {
  int Id = 0;
  std::string Caption;  // "Diruruzuz Help\tF1": the text after a tab shows the shortcut
};
struct TMenu {
  std::string Caption;
  std::vector<TMenuItem> Items;
};

// One keyboard shortcut of the window: a virtual key, the accelerator flags, the command id.
struct TAccelerator {
  uint8_t Flags = FVirtKey;
  uint16_t Key = 0;
  int Id = 0;
};

// A picture for an image control: bottom-up rows of blue, green, red bytes, each row
// padded to a multiple of 4 bytes, as a 24-bit device-independent bitmap holds them.
struct TBitmapPixels {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Bgr;
};

// What the main window's procedure is handed: the message and its two parameters. It
// returns true when it handled the message, false to leave it to the system's default.
using TMessageHandler =
    std::function<bool(uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)>;

// What sees the left mouse button's messages before the window and its controls do: the
// message (WmLButtonDown, WmLButtonDblClk or WmLButtonUp), the time the system stamped on
// it (milliseconds, wrapping around) and where on the screen the mouse was. True drops it.
using TButtonFilter = std::function<bool(uint32_t message, uint32_t time, int x, int y)>;

// What a double click is to the system: the most milliseconds between the two presses, and
// the rectangle around the first press in which the second one must land.
struct TDoubleClickSpan {
  uint32_t Milliseconds = 500;
  int Width = 4;
  int Height = 4;
};

}  // namespace Win32Gui

class TWin32Gui {
 public:
  virtual ~TWin32Gui() = default;

  // --- Start-up ---

  // Loads the common controls that the window uses (list views, progress bars, trackbar,
  // the extended combo box). False when the system lacks them.
  virtual bool InitCommonControls() = 0;

  // --- The main window ---

  // Creates the top-level window with `caption`, a client area of the given size, `style`
  // and `exStyle`, the program's icon and the menu bar `menus`, centred on the desktop and
  // not shown yet. Every message the window receives goes to `handler` first. 0 on failure.
  virtual Win32Gui::HWND_ CreateMainWindow(const std::string& caption, int clientWidth,
                                           int clientHeight, uint32_t style, uint32_t exStyle,
                                           const std::vector<Win32Gui::TMenu>& menus,
                                           Win32Gui::TMessageHandler handler) = 0;

  // Creates a child control of `parent` with the window class `className`; `rect` is in
  // the parent's client area. The control takes the window's font, bold when `bold`.
  // 0 on failure.
  virtual Win32Gui::HWND_ CreateControl(Win32Gui::HWND_ parent, const std::string& className,
                                        const std::string& caption, uint32_t style,
                                        uint32_t exStyle, const Win32Gui::TRect& rect, int id,
                                        bool bold) = 0;

  // Runs the message loop, with the keyboard shortcuts `accelerators` of `window`, until
  // the program is asked to quit; returns the exit code.
  virtual int RunMessageLoop(Win32Gui::HWND_ window,
                             const std::vector<Win32Gui::TAccelerator>& accelerators) = 0;
  // Hands every left-button message bound for `window` or one of its controls to `filter`
  // first, in the message loop and in PumpWaitingMessages alike.
  virtual void SetButtonFilter(Win32Gui::HWND_ window, Win32Gui::TButtonFilter filter) = 0;
  // GetDoubleClickTime, and GetSystemMetrics of SM_CXDOUBLECLK and SM_CYDOUBLECLK.
  virtual Win32Gui::TDoubleClickSpan DoubleClickSpan() = 0;
  // Lets the messages already waiting run, and returns at once when none waits.
  virtual void PumpWaitingMessages() = 0;
  // Ends the message loop with `exitCode` once the current message is handled.
  virtual void PostQuitMessage(int exitCode) = 0;
  virtual bool DestroyWindow(Win32Gui::HWND_ window) = 0;

  // --- Any window ---

  virtual bool ShowWindow(Win32Gui::HWND_ window, int command) = 0;
  virtual bool EnableWindow(Win32Gui::HWND_ window, bool enable) = 0;
  virtual bool IsWindowEnabled(Win32Gui::HWND_ window) = 0;
  virtual bool SetWindowTextA(Win32Gui::HWND_ window, const std::string& text) = 0;
  virtual std::string GetWindowTextA(Win32Gui::HWND_ window) = 0;
  // SetTimer and KillTimer: WM_TIMER with `id` reaches `window` every `milliseconds` until
  // the timer is killed.
  virtual bool SetTimer(Win32Gui::HWND_ window, std::uintptr_t id, uint32_t milliseconds) = 0;
  virtual bool KillTimer(Win32Gui::HWND_ window, std::uintptr_t id) = 0;
  // Posts a message whose parameters are plain numbers to the thread of `window`; may be
  // called from any thread. False when the window is gone.
  virtual bool PostMessageA(Win32Gui::HWND_ window, uint32_t message, std::uintptr_t wParam,
                            std::intptr_t lParam) = 0;
  // Sends a message whose parameters are plain numbers.
  virtual std::intptr_t SendMessageA(Win32Gui::HWND_ window, uint32_t message,
                                     std::uintptr_t wParam, std::intptr_t lParam) = 0;

  // --- Common controls ---

  // LVM_INSERTCOLUMNA: a column of a report-style list view.
  virtual void ListViewInsertColumn(Win32Gui::HWND_ list, int column, const std::string& caption,
                                    int width) = 0;
  // LVM_GETSTRINGWIDTHA: how many pixels wide `text` is in the list view's font.
  virtual int ListViewStringWidth(Win32Gui::HWND_ list, const std::string& text) = 0;
  // LVM_INSERTITEMA and LVM_SETITEMTEXTA: a row at the end, its cells left to right.
  // Returns the new row's index, -1 on failure.
  virtual int ListViewAppendRow(Win32Gui::HWND_ list, const std::vector<std::string>& cells) = 0;
  // LVM_SETITEMTEXTA: the cells of the row at `row`, left to right, shown anew.
  virtual void ListViewSetRow(Win32Gui::HWND_ list, int row, const std::vector<std::string>& cells) = 0;

  // An image list of 16 by 16 pictures holding the icon resource `iconResource` at index
  // 0, given to the extended combo box `combo` for its items.
  virtual bool ComboBoxExSetIcon(Win32Gui::HWND_ combo, int iconResource) = 0;
  // CBEM_INSERTITEMA: an item at the end, with image `image` of the box's image list both
  // unselected and selected, or with no image when `image` is -1.
  virtual bool ComboBoxExAppendItem(Win32Gui::HWND_ combo, const std::string& caption,
                                    int image) = 0;
  // The text shown in the box's edit part.
  virtual bool ComboBoxExSetEditText(Win32Gui::HWND_ combo, const std::string& text) = 0;

  // STM_SETIMAGE: shows `pixels` in the image control `image`, or clears it when `pixels`
  // is empty. The previous picture of the control is released.
  virtual bool StaticSetBitmap(Win32Gui::HWND_ image, const Win32Gui::TBitmapPixels& pixels) = 0;
  // STM_SETIMAGE with the bitmap resource `bitmapResource` of the program.
  virtual bool StaticSetBitmapResource(Win32Gui::HWND_ image, int bitmapResource) = 0;

  // --- Dialogs and the shell ---

  virtual int MessageBoxA(Win32Gui::HWND_ owner, const std::string& text,
                          const std::string& caption, uint32_t type) = 0;
  // GetOpenFileNameA: the file dialog for opening one existing file, with `title`; the
  // chosen file's path, or empty when the user cancels.
  virtual std::string GetOpenFileNameA(Win32Gui::HWND_ owner, const std::string& title) = 0;
  // A top-level window owned by `owner`, centred on it, titled `caption`, showing `pixels`
  // at their size: it has a close box, closes with Esc as well, and takes the clicks on it
  // itself. The one shown before is closed.
  virtual void ShowPictureWindow(Win32Gui::HWND_ owner, const std::string& caption,
                                 const Win32Gui::TBitmapPixels& pixels) = 0;
  // The size of the desktop's work area.
  virtual Win32Gui::TRect WorkArea() = 0;
  // ShellExecuteA with no parent, the operation "open", `file`, empty parameters and
  // directory, and SW_SHOWNORMAL. Returns the shell's result: above 32 on success.
  virtual std::intptr_t ShellExecuteOpen(const std::string& file) = 0;
  // The system's message text for the error code `code`, empty when it has none.
  virtual std::string SystemErrorMessage(uint32_t code) = 0;
};

// The binding to the running Windows system. Defined only in Windows builds.
TWin32Gui& Win32GuiSystem();
