// The window layer bound to the running Windows system: each call is forwarded to the
// system, the records the common controls take are filled here. Built only for Windows.

#include "wizard/windows/Win32Gui.h"

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace Win32Gui;

namespace {

// The layer's HWND_ carries the system's window handle as a number; these two convert it each way.
HWND ToHwnd(HWND_ window) { return reinterpret_cast<HWND>(window); }
HWND_ FromHwnd(HWND window) { return reinterpret_cast<HWND_>(window); }

// Window class names, each registered the first time a window of that class is made.
constexpr const char* kMainWindowClass = "DiruruzuzMainWindow";
constexpr const char* kLargerViewClass = "DiruruzuzLargerView";

// The program's own resources: the icon, the drive icon, the logo.
HINSTANCE Program() { return GetModuleHandleA(nullptr); }

// MS Sans Serif at 8 points: 11 pixels high, as every control of the window shows it.
HFONT WindowFont(bool bold) {
  // Each weight is created once, on first use, and kept for the rest of the process; every control
  // shares it.
  static HFONT normal = nullptr, heavy = nullptr;
  HFONT& font = bold ? heavy : normal;
  if (font == nullptr)
    font = CreateFontA(-11, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif");
  return font;
}

// The handler of the main window, kept with the window from its first message on.
LRESULT CALLBACK MainWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_NCCREATE carries the creation parameter, the handler that CreateMainWindow allocated, and
  // stores it in the window's user data. Messages that arrive before it find no handler and go to
  // the default procedure.
  if (message == WM_NCCREATE) {
    const auto* creation = reinterpret_cast<CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(window, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
  }
  auto* handler = reinterpret_cast<TMessageHandler*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  // A handler that is empty, or that returns false, leaves the message to DefWindowProcA.
  if (handler != nullptr && *handler && (*handler)(message, wParam, lParam)) return 0;
  // WM_NCDESTROY is the window's last message, so the heap copy of the handler is released here
  // and the user data cleared.
  if (message == WM_NCDESTROY && handler != nullptr) {
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    delete handler;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// The larger view: a window of its own that paints its bitmap (kept with the window, and
// released with it), closes by its close box (the default) or by Esc, and, unlike a static
// control, answers the clicks on it itself.
HBITMAP LargerViewBitmap(HWND window) {
  // Null until ShowPictureWindow stores the bitmap after creating the window.
  return reinterpret_cast<HBITMAP>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

void PaintLargerView(HWND window) {
  PAINTSTRUCT paint{};
  // BeginPaint and EndPaint run even with no bitmap, so the update region is validated and
  // WM_PAINT does not repeat.
  HDC screen = BeginPaint(window, &paint);
  if (HBITMAP bitmap = LargerViewBitmap(window); bitmap != nullptr) {
    BITMAP size{};
    GetObjectA(bitmap, sizeof size, &size);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // The bitmap is copied at its own size to the client's top-left corner, which
    // ShowPictureWindow made exactly that size.
    BitBlt(screen, 0, 0, size.bmWidth, size.bmHeight, memory, 0, 0, SRCCOPY);
    // The memory DC's original object is selected back before the DC is deleted, so the bitmap is
    // not left selected in it.
    SelectObject(memory, old);
    DeleteDC(memory);
  }
  EndPaint(window, &paint);
}

LRESULT CALLBACK LargerViewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      PaintLargerView(window);
      return 0;
    case WM_KEYDOWN:
      // Any other key goes to the default procedure.
      if (wParam != VK_ESCAPE) break;
      DestroyWindow(window);
      return 0;
    case WM_NCDESTROY:
      // The window owns its bitmap, so the bitmap is deleted with it and the user data cleared.
      if (HBITMAP bitmap = LargerViewBitmap(window); bitmap != nullptr) DeleteObject(bitmap);
      SetWindowLongPtrA(window, GWLP_USERDATA, 0);
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// A window class of the program's with its icon, the arrow and the dialogs' background.
void RegisterWindowClass(const char* name, WNDPROC procedure) {
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = Program();
  // Icon resource 1 of the program serves both classes.
  windowClass.hIcon = LoadIconA(Program(), MAKEINTRESOURCEA(1));
  windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  // A class brush given as a system colour is that colour's index plus one.
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = name;
  RegisterClassExA(&windowClass);  // fails harmlessly when already registered
}

// Where a window of `width` by `height` is centred on `owner`, kept on the work area.
POINT CentredOn(HWND owner, int width, int height) {
  RECT over{}, desktop{};
  GetWindowRect(owner, &over);
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &desktop, 0);
  // Centres on the owner, then clamps to the work area. With the owner spanning 0 to 400 and a
  // width of 600, x = (0 + 400 - 600) / 2 = -100, which is clamped to a work-area left of 0.
  LONG x = (over.left + over.right - width) / 2, y = (over.top + over.bottom - height) / 2;
  x = std::max(desktop.left, std::min(x, desktop.right - width));
  // When the window is taller than the work area, max is applied last, so the top edge wins.
  y = std::max(desktop.top, std::min(y, desktop.bottom - height));
  return {x, y};
}

HMENU MenuBar(const std::vector<TMenu>& menus) {
  HMENU bar = CreateMenu();
  for (const TMenu& menu : menus) {
    HMENU popup = CreatePopupMenu();
    for (const TMenuItem& item : menu.Items) {
      // An item id of 0 marks a separator.
      if (item.Id == 0)
        AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
      else
        AppendMenuA(popup, MF_STRING, static_cast<UINT_PTR>(item.Id), item.Caption.c_str());
    }
    // The bar goes to CreateWindowExA as the window's menu.
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), menu.Caption.c_str());
  }
  return bar;
}

bool IsComboBoxEx(HWND window) {
  // 64 characters are enough to hold the extended combo box's class name; a longer name is cut
  // short and compares unequal.
  char className[64] = {};
  GetClassNameA(window, className, sizeof className);
  return std::strcmp(className, WC_COMBOBOXEXA) == 0;
}

std::string WindowText(HWND window) {
  const int length = GetWindowTextLengthA(window);
  std::string text(static_cast<size_t>(length) + 1, '\0');
  // The buffer has room for the terminator and is then cut to the count actually copied, which can
  // be shorter: a length of 5 gives a 6-byte buffer and a 5-character string.
  text.resize(static_cast<size_t>(GetWindowTextA(window, text.data(), length + 1)));
  return text;
}

class TWin32GuiWindows final : public TWin32Gui {
 public:
  bool InitCommonControls() override {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES |
                     ICC_USEREX_CLASSES | ICC_STANDARD_CLASSES;
    return InitCommonControlsEx(&controls) != FALSE;
  }

  HWND_ CreateMainWindow(const std::string& caption, int clientWidth, int clientHeight,
                         uint32_t style, uint32_t exStyle, const std::vector<TMenu>& menus,
                         TMessageHandler handler) override {
    RegisterWindowClass(kMainWindowClass, MainWindowProcedure);

    RECT frame{0, 0, clientWidth, clientHeight};
    // Turns the client size into the outer size; TRUE accounts for the menu bar.
    AdjustWindowRectEx(&frame, style, TRUE, exStyle);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    RECT desktop{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &desktop, 0);
    // Centres the outer frame on the work area.
    const int x = desktop.left + (desktop.right - desktop.left - width) / 2;
    const int y = desktop.top + (desktop.bottom - desktop.top - height) / 2;

    // The handler moves to the heap and its address becomes the creation parameter that
    // MainWindowProcedure picks up at WM_NCCREATE.
    auto kept = std::make_unique<TMessageHandler>(std::move(handler));
    HWND window = CreateWindowExA(exStyle, kMainWindowClass, caption.c_str(), style, x, y, width,
                                  height, nullptr, MenuBar(menus), Program(), kept.get());
    // When creation fails, `kept` still owns the handler and frees it on return.
    if (window == nullptr) return 0;
    kept.release();  // the window owns it now, until WM_NCDESTROY
    ::SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(WindowFont(false)), FALSE);
    return FromHwnd(window);
  }

  HWND_ CreateControl(HWND_ parent, const std::string& className, const std::string& caption,
                      uint32_t style, uint32_t exStyle, const TRect& rect, int id,
                      bool bold) override {
    // For a child window, the menu argument carries the control id.
    HWND control = CreateWindowExA(exStyle, className.c_str(), caption.c_str(), style, rect.X,
                                   rect.Y, rect.Width, rect.Height, ToHwnd(parent),
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Program(),
                                   nullptr);
    if (control == nullptr) return 0;
    ::SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(WindowFont(bold)), FALSE);
    return FromHwnd(control);
  }

  // The layer's accelerators are turned into an ACCEL table for the lifetime of the loop.
  int RunMessageLoop(HWND_ window, const std::vector<TAccelerator>& accelerators) override {
    std::vector<ACCEL> table;
    for (const TAccelerator& accelerator : accelerators)
      table.push_back(ACCEL{accelerator.Flags, accelerator.Key, static_cast<WORD>(accelerator.Id)});
    FAccelerators = CreateAcceleratorTableA(table.data(), static_cast<int>(table.size()));
    // Recorded for Dispatch, which translates accelerators and dialog keys against this window.
    FWindow = ToHwnd(window);
    MSG message{};
    while (GetMessageA(&message, nullptr, 0, 0) > 0) Dispatch(message);
    DestroyAcceleratorTable(FAccelerators);
    FAccelerators = nullptr;
    // WM_QUIT's wParam is the exit code given to PostQuitMessage.
    return static_cast<int>(message.wParam);
  }

  void PumpWaitingMessages() override {
    MSG message{};
    // Runs everything already queued and returns without waiting.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        // The message loop must still see it.
        ::PostQuitMessage(static_cast<int>(message.wParam));
        return;
      }
      Dispatch(message);
    }
  }

  void SetButtonFilter(HWND_ window, TButtonFilter filter) override {
    // Only messages for this window or its descendants reach the filter.
    FFiltered = ToHwnd(window);
    FButtonFilter = std::move(filter);
  }

  TDoubleClickSpan DoubleClickSpan() override {
    // The double-click time in milliseconds, and the width and height of the rectangle a second
    // click must land in.
    return {::GetDoubleClickTime(), GetSystemMetrics(SM_CXDOUBLECLK),
            GetSystemMetrics(SM_CYDOUBLECLK)};
  }

  void PostQuitMessage(int exitCode) override { ::PostQuitMessage(exitCode); }

  bool DestroyWindow(HWND_ window) override { return ::DestroyWindow(ToHwnd(window)) != FALSE; }

  bool ShowWindow(HWND_ window, int command) override {
    return ::ShowWindow(ToHwnd(window), command) != FALSE;
  }

  bool EnableWindow(HWND_ window, bool enable) override {
    return ::EnableWindow(ToHwnd(window), enable ? TRUE : FALSE) != FALSE;
  }

  bool IsWindowEnabled(HWND_ window) override {
    return ::IsWindowEnabled(ToHwnd(window)) != FALSE;
  }

  bool SetWindowTextA(HWND_ window, const std::string& text) override {
    return ::SetWindowTextA(ToHwnd(window), text.c_str()) != FALSE;
  }

  std::string GetWindowTextA(HWND_ window) override {
    HWND handle = ToHwnd(window);
    // An extended combo box's visible text lives in its edit child.
    if (IsComboBoxEx(handle))
      handle = reinterpret_cast<HWND>(::SendMessageA(handle, CBEM_GETEDITCONTROL, 0, 0));
    return WindowText(handle);
  }

  bool SetTimer(HWND_ window, std::uintptr_t id, uint32_t milliseconds) override {
    // Setting an id that is already running replaces that timer.
    return ::SetTimer(ToHwnd(window), id, milliseconds, nullptr) != 0;
  }

  bool KillTimer(HWND_ window, std::uintptr_t id) override {
    return ::KillTimer(ToHwnd(window), id) != FALSE;
  }

  bool PostMessageA(HWND_ window, uint32_t message, std::uintptr_t wParam,
                    std::intptr_t lParam) override {
    return ::PostMessageA(ToHwnd(window), message, wParam, lParam) != FALSE;
  }

  std::intptr_t SendMessageA(HWND_ window, uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam) override {
    return ::SendMessageA(ToHwnd(window), message, wParam, lParam);
  }

  void ListViewInsertColumn(HWND_ list, int column, const std::string& caption,
                            int width) override {
    LVCOLUMNA record{};
    // LVCF_SUBITEM ties the column to the subitem of the same index.
    record.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    record.pszText = const_cast<char*>(caption.c_str());
    record.cx = width;
    record.iSubItem = column;
    ::SendMessageA(ToHwnd(list), LVM_INSERTCOLUMNA, static_cast<WPARAM>(column),
                   reinterpret_cast<LPARAM>(&record));
  }

  int ListViewStringWidth(HWND_ list, const std::string& text) override {
    // Pixel width of the text in the list's font, without margins.
    return static_cast<int>(::SendMessageA(ToHwnd(list), LVM_GETSTRINGWIDTHA, 0,
                                           reinterpret_cast<LPARAM>(text.c_str())));
  }

  int ListViewAppendRow(HWND_ list, const std::vector<std::string>& cells) override {
    HWND handle = ToHwnd(list);
    LVITEMA record{};
    record.mask = LVIF_TEXT;
    // Inserting at the current row count appends. The first cell is the item's own text, and an
    // empty row gets an empty one.
    record.iItem = static_cast<int>(::SendMessageA(handle, LVM_GETITEMCOUNT, 0, 0));
    record.pszText = const_cast<char*>(cells.empty() ? "" : cells[0].c_str());
    const int row = static_cast<int>(
        ::SendMessageA(handle, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&record)));
    // LVM_INSERTITEMA answers -1 when the row could not be added.
    if (row < 0) return -1;
    // The first cell already went in with the item, so subitems start at 1.
    SetCells(handle, row, cells, 1);
    return row;
  }

  void ListViewSetRow(HWND_ list, int row, const std::vector<std::string>& cells) override {
    // Starting from 0 also sets the item's own text, because subitem 0 is the row's label.
    SetCells(ToHwnd(list), row, cells, 0);
  }

  static void SetCells(HWND handle, int row, const std::vector<std::string>& cells, size_t from) {
    for (size_t cell = from; cell < cells.size(); ++cell) {
      LVITEMA text{};
      text.iSubItem = static_cast<int>(cell);
      text.pszText = const_cast<char*>(cells[cell].c_str());
      ::SendMessageA(handle, LVM_SETITEMTEXTA, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&text));
    }
  }

  bool ComboBoxExSetIcon(HWND_ combo, int iconResource) override {
    // A 16 by 16 list with room for one icon, the only image the box's items ever name.
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1);
    HICON icon = static_cast<HICON>(
        LoadImageA(Program(), MAKEINTRESOURCEA(iconResource), IMAGE_ICON, 16, 16, 0));
    if (images == nullptr || icon == nullptr) return false;
    ImageList_AddIcon(images, icon);
    // The image list keeps its own copy of the icon, so the loaded one is released.
    DestroyIcon(icon);
    ::SendMessageA(ToHwnd(combo), CBEM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
    return true;
  }

  bool ComboBoxExAppendItem(HWND_ combo, const std::string& caption, int image) override {
    COMBOBOXEXITEMA item{};
    item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE;
    // An index of -1 appends the item at the end.
    item.iItem = -1;
    item.pszText = const_cast<char*>(caption.c_str());
    // An item without a picture names none of the image list's.
    item.iImage = item.iSelectedImage = image >= 0 ? image : I_IMAGENONE;
    return ::SendMessageA(ToHwnd(combo), CBEM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)) >= 0;
  }

  bool ComboBoxExSetEditText(HWND_ combo, const std::string& text) override {
    HWND edit = reinterpret_cast<HWND>(::SendMessageA(ToHwnd(combo), CBEM_GETEDITCONTROL, 0, 0));
    // False when the box has no edit child to take the text.
    return edit != nullptr && ::SetWindowTextA(edit, text.c_str()) != FALSE;
  }

  bool StaticSetBitmap(HWND_ image, const TBitmapPixels& pixels) override {
    HBITMAP bitmap = Bitmap(pixels);
    // Empty pixels give no bitmap on purpose, and SetImage then clears the picture. Only a failed
    // creation with pixels reports false and leaves the old picture.
    if (bitmap == nullptr && !pixels.Bgr.empty()) return false;
    return SetImage(image, bitmap);
  }

  bool StaticSetBitmapResource(HWND_ image, int bitmapResource) override {
    // A bitmap resource loaded at its own size.
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageA(Program(), MAKEINTRESOURCEA(bitmapResource), IMAGE_BITMAP, 0, 0, 0));
    return bitmap != nullptr && SetImage(image, bitmap);
  }

  int MessageBoxA(HWND_ owner, const std::string& text, const std::string& caption,
                  uint32_t type) override {
    return ::MessageBoxA(ToHwnd(owner), text.c_str(), caption.c_str(), type);
  }

  std::string GetOpenFileNameA(HWND_ owner, const std::string& title) override {
    char file[MAX_PATH + 1] = {};
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = ToHwnd(owner);
    // Pairs of description and pattern separated by nulls; the literal's own terminator supplies
    // the final double null.
    dialog.lpstrFilter = "Disk images (*.img;*.dd;*.raw;*.bin)\0*.img;*.dd;*.raw;*.bin\0All files\0*.*\0";
    dialog.lpstrFile = file;
    dialog.nMaxFile = sizeof file;
    dialog.lpstrTitle = title.c_str();
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    // Empty when the user cancels or the dialog fails.
    return ::GetOpenFileNameA(&dialog) ? std::string(file) : std::string();
  }

  void ShowPictureWindow(HWND_ owner, const std::string& caption,
                         const TBitmapPixels& pixels) override {
    // Only one larger view at a time. IsWindow covers a view the user already closed, and an open
    // one frees its bitmap at its WM_NCDESTROY.
    if (FPictureWindow != nullptr && IsWindow(FPictureWindow)) ::DestroyWindow(FPictureWindow);
    FPictureWindow = nullptr;
    HBITMAP picture = Bitmap(pixels);
    // With no pixels nothing is shown, and any earlier view is already gone.
    if (picture == nullptr) return;
    RegisterWindowClass(kLargerViewClass, LargerViewProcedure);
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    // The client area is exactly the picture's size, so PaintLargerView fills it.
    RECT frame{0, 0, pixels.Width, pixels.Height};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    const POINT place = CentredOn(ToHwnd(owner), width, height);
    // Owned by the main window, so it stays above it.
    FPictureWindow = CreateWindowExA(0, kLargerViewClass, caption.c_str(), style, place.x,
                                     place.y, width, height, ToHwnd(owner), nullptr, Program(),
                                     nullptr);
    if (FPictureWindow == nullptr) {
      // No window took the bitmap, so it is released here.
      DeleteObject(picture);
      return;
    }
    // Stored once the window exists; it is not shown before ShowWindow, so no paint runs without
    // it.
    SetWindowLongPtrA(FPictureWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(picture));
    ::ShowWindow(FPictureWindow, SW_SHOW);
    SetForegroundWindow(FPictureWindow);
  }

  TRect WorkArea() override {
    RECT desktop{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &desktop, 0);
    return {desktop.left, desktop.top, desktop.right - desktop.left, desktop.bottom - desktop.top};
  }

  std::intptr_t ShellExecuteOpen(const std::string& file) override {
    // The result is returned raw: ShellExecuteA reports success as a value greater than 32.
    return reinterpret_cast<std::intptr_t>(
        ShellExecuteA(nullptr, "open", file.c_str(), "", "", SW_SHOWNORMAL));
  }

  std::string SystemErrorMessage(uint32_t code) override {
    char* buffer = nullptr;
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text and write its address
    // through the buffer argument; the length is 0 on failure, giving an empty string.
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text(buffer != nullptr ? buffer : "", length);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }

 private:
  // A left-button message for the main window or one of its controls that the filter drops.
  bool ButtonMessageDropped(const MSG& message) {
    const UINT what = message.message;
    // Only press, double-click and release of the left button are filtered, and only once a filter
    // is set.
    if (!FButtonFilter || (what != WM_LBUTTONDOWN && what != WM_LBUTTONDBLCLK && what != WM_LBUTTONUP))
      return false;
    if (message.hwnd != FFiltered && !IsChild(FFiltered, message.hwnd)) return false;
    // The message's time and its point in screen coordinates go to the filter.
    return FButtonFilter(what, static_cast<uint32_t>(message.time), message.pt.x, message.pt.y);
  }

  void Dispatch(MSG& message) {
    // The filter goes first, so a dropped click never reaches accelerators, dialog keys or the
    // control.
    if (ButtonMessageDropped(message)) return;
    // A matched accelerator becomes a WM_COMMAND for the main window and is consumed. The table is
    // null outside RunMessageLoop.
    if (FAccelerators != nullptr && TranslateAcceleratorA(FWindow, FAccelerators, &message))
      return;
    // Tab and the arrow keys move between the controls, as in a dialog.
    if (FWindow != nullptr && IsDialogMessageA(FWindow, &message)) return;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }

  // A device-independent bitmap holding `pixels`; none for no pixels.
  static HBITMAP Bitmap(const TBitmapPixels& pixels) {
    // The layer's empty-pixels case: no bitmap at all.
    if (pixels.Bgr.empty()) return nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = pixels.Width;
    info.bmiHeader.biHeight = pixels.Height;  // positive: rows bottom-up
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // Bgr is copied as is, so it must already be in the DIB's layout: blue, green, red, bottom row
    // first, each row padded to four bytes; a width of 105 gives 315 bytes padded to 316.
    if (bitmap != nullptr) std::memcpy(bits, pixels.Bgr.data(), pixels.Bgr.size());
    return bitmap;
  }

  // The control's previous picture is ours, and released here.
  static bool SetImage(HWND_ image, HBITMAP bitmap) {
    // STM_SETIMAGE answers with the control's previous bitmap.
    HGDIOBJ previous = reinterpret_cast<HGDIOBJ>(::SendMessageA(
        ToHwnd(image), STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
    // The previous bitmap is deleted unless it is the one just set.
    if (previous != nullptr && previous != bitmap) DeleteObject(previous);
    return true;
  }

  HACCEL FAccelerators = nullptr;
  // The main window, set by RunMessageLoop.
  HWND FWindow = nullptr;
  HWND FPictureWindow = nullptr;  // the larger view
  HWND FFiltered = nullptr;       // the window whose button messages the filter sees
  TButtonFilter FButtonFilter;
};

}  // namespace

TWin32Gui& Win32GuiSystem() {
  // One instance for the whole process, made on the first call.
  static TWin32GuiWindows system;
  return system;
}
