/*
 * Builds the wizard's main window and every control listed in the layout table through the
 * TWin32Gui layer, then lets callers reach the controls by name. Create must run first. It stores
 * the handlers, makes the main window with HandleMessage as its message procedure, installs the
 * double-click guard as the button filter, creates each control hidden and shows the first page.
 * Each control's TControlState records its layout entry, its handle, its own visibility flag and,
 * for list views, the column widths last set. A control shows only while its flag is set and its
 * page is the active one.
 */
#include "wizard/windows/WinWindow.h"

#include <utility>

#include "wizard/windows/ThumbnailBitmap.h"

using namespace Win32Gui;
using WinFaceLayout::TControl;
using WinFaceLayout::TPage;

namespace {

// ShowPicture stretches every thumbnail to this square size.
constexpr int kThumbnailSide = 105;
// The drive box drops down eight rows; its height at creation is that of the open list.
constexpr int kDriveBoxRows = 8;
// 23 + 8 * 18 = 167 pixels. This replaces the layout's height for the drive box only.
constexpr int kDriveBoxListHeight = 23 + kDriveBoxRows * 18;

// Not WS_CLIPCHILDREN: the group boxes leave their inside for the window to paint.
// The message that tells the window's thread that work was posted to it.
constexpr uint32_t kWorkPosted = WmApp + 1;

// Overlapped, with a caption and a system menu but no sizing frame, so the client area stays the
// layout's size.
constexpr uint32_t kMainWindowStyle = WsOverlapped | WsCaption | WsSysMenu;

// Far enough to the left to bring any list back to its first column.
constexpr int kFarLeft = -1000000;
// The margins a list view draws around a text in a cell or in a column's caption.
constexpr int kColumnTextMargins = 20;

// Takes the 16-bit halves of a message parameter: 0x00050003 gives a low word of 3 and a high word
// of 5.
std::uintptr_t LowWord(std::uintptr_t value) { return value & 0xFFFF; }
std::uintptr_t HighWord(std::uintptr_t value) { return (value >> 16) & 0xFFFF; }

}  // namespace

// Only a reference is kept, so the GUI layer must outlive the window.
TWinWindow::TWinWindow(TWin32Gui& gui) : FGui(gui) {}

// The handlers are stored before the window exists because CreateMainWindow already routes the
// creation messages to HandleMessage, which reads FHandlers; FWindow is still 0 while those run.
void TWinWindow::Create(THandlers handlers) {
  FHandlers = std::move(handlers);
  // The list view, progress bar, trackbar and extended combo box classes must be registered before
  // any control is created.
  if (!FGui.InitCommonControls()) throw EWindowNotCreated("The common controls are missing.");
  FWindow = FGui.CreateMainWindow(
      std::string(WinFaceLayout::kCaption), WinFaceLayout::kClientWidth,
      WinFaceLayout::kClientHeight, kMainWindowStyle, WsExComposited, WinFaceLayout::Menus(),
      [this](uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
        return HandleMessage(message, wParam, lParam);
      });
  if (FWindow == 0) throw EWindowNotCreated("The main window could not be created.");
  // The guard takes the system's double-click time and rectangle. Until it exists,
  // ButtonMessageDropped lets every message through.
  const TDoubleClickSpan span = FGui.DoubleClickSpan();
  FClickGuard.emplace(span.Milliseconds, span.Width, span.Height);
  // From here on, each left-button message for the window or its controls passes
  // ButtonMessageDropped before it is dispatched.
  FGui.SetButtonFilter(FWindow, [this](uint32_t message, uint32_t time, int x, int y) {
    return ButtonMessageDropped(message, time, x, y);
  });
  // Controls are made in table order, each stored under its name.
  for (const TControl& control : WinFaceLayout::Controls()) CreateControl(control);
  // Every control starts hidden, so this brings up only the first page's controls whose flag is
  // set.
  ShowPage(TPage::SelectDrive);
}

void TWinWindow::CreateControl(const TControl& control) {
  TRect rect = WinFaceLayout::ClientRect(control);
  const std::string className = control.ClassName;
  // The extended combo box's creation height includes its open list, so its drop-down shows eight
  // rows.
  if (className == WinFaceLayout::kComboBoxEx) rect.Height = kDriveBoxListHeight;
  // Every control starts hidden; the page on show makes its own visible.
  const uint32_t style = WsChild | control.Style;
  // The id goes to the binding as the control's id, and the window reports it back in WM_COMMAND.
  const HWND_ handle = FGui.CreateControl(FWindow, className, control.Caption, style,
                                          control.ExStyle, rect, control.Id, control.Bold);
  if (handle == 0)
    throw EWindowNotCreated(std::string("The control ") + control.Name + " could not be created.");
  // The flag starts as the layout's Hidden negated. Column widths stay empty until
  // FitColumnsToCaptions fills them.
  FControls[control.Name] = TControlState{&control, handle, !control.Hidden, {}};

  // Columns are inserted with their layout widths and widened below where a caption needs more.
  for (size_t column = 0; column < control.Columns.size(); ++column)
    FGui.ListViewInsertColumn(handle, static_cast<int>(column), control.Columns[column].Caption,
                              control.Columns[column].Width);
  if (!control.Columns.empty()) {
    // Grid lines and whole-row selection for every list that has columns.
    FGui.SendMessageA(handle, LvmSetExtendedListViewStyle, 0, LvsExGridLines | LvsExFullRowSelect);
    // Looks the entry up again by name, so it updates the stored state and not a copy.
    FitColumnsToCaptions(FControls[control.Name]);
  }
  if (className == WinFaceLayout::kComboBoxEx) {
    // The extended combo box keeps its text in an edit control of its own.
    FGui.ComboBoxExSetEditText(handle, control.Caption);
    FGui.ComboBoxExSetIcon(handle, WinFaceLayout::kDriveIcon);
    // Matches the eight rows that kDriveBoxListHeight makes room for.
    FGui.SendMessageA(handle, CbSetMinVisible, kDriveBoxRows, 0);
  }
  if (className == WinFaceLayout::kTrackBar) {
    // The slider starts with a range of 0 to 1 and moves one step per page, until SetSliderRange
    // changes it.
    FGui.SendMessageA(handle, TbmSetRangeMin, 0, 0);
    FGui.SendMessageA(handle, TbmSetRangeMax, 1, 0);
    FGui.SendMessageA(handle, TbmSetPageSize, 0, 1);
  }
  // Only the control named imgLogo gets the program's logo bitmap at creation.
  if (std::string_view(control.Name) == "imgLogo")
    FGui.StaticSetBitmapResource(handle, WinFaceLayout::kLogoBitmap);
}

void TWinWindow::Show() { FGui.ShowWindow(FWindow, SwShowNormal); }

// The map's transparent comparator finds a string_view without building a string. A name absent
// from the layout is a programming error and throws logic_error.
const TWinWindow::TControlState& TWinWindow::State(std::string_view name) const {
  const auto found = FControls.find(name);
  if (found == FControls.end())
    throw std::logic_error("The window has no control " + std::string(name) + ".");
  return found->second;
}

TWinWindow::TControlState& TWinWindow::State(std::string_view name) {
  // Reuses the const lookup; casting the constness away is sound because *this is not const here.
  return const_cast<TControlState&>(std::as_const(*this).State(name));
}

HWND_ TWinWindow::Handle(std::string_view name) const { return State(name).Handle; }

void TWinWindow::ApplyVisibility(const TControlState& state) {
  // A control of an inactive page stays hidden even when its flag is set; its flag applies once
  // its page is shown.
  const bool shown = state.Visible && state.Layout->Page == FActivePage;
  FGui.ShowWindow(state.Handle, shown ? SwShow : SwHide);
}

void TWinWindow::ShowPage(TPage page) {
  // Set before ApplyVisibility runs, because it compares against FActivePage.
  FActivePage = page;
  // Hide the old page first, so that no control of two pages ever shows at once.
  for (const auto& [name, state] : FControls)
    if (state.Layout->Page != page) ApplyVisibility(state);
  for (const auto& [name, state] : FControls)
    if (state.Layout->Page == page) ApplyVisibility(state);
}

void TWinWindow::SetVisible(std::string_view name, bool visible) {
  // Records the flag even for a control of another page, so ShowPage can apply it later.
  TControlState& state = State(name);
  state.Visible = visible;
  ApplyVisibility(state);
}

bool TWinWindow::Visible(std::string_view name) const { return State(name).Visible; }

void TWinWindow::Enable(std::string_view name, bool enable) {
  FGui.EnableWindow(Handle(name), enable);
}

bool TWinWindow::Enabled(std::string_view name) const {
  return FGui.IsWindowEnabled(Handle(name));
}

void TWinWindow::SetText(std::string_view name, const std::string& text) {
  const TControlState& state = State(name);
  // The extended combo box's text goes into its edit child, which is also where the binding reads
  // Text back from.
  if (std::string_view(state.Layout->ClassName) == WinFaceLayout::kComboBoxEx)
    FGui.ComboBoxExSetEditText(state.Handle, text);
  else
    FGui.SetWindowTextA(state.Handle, text);
}

std::string TWinWindow::Text(std::string_view name) const {
  return FGui.GetWindowTextA(Handle(name));
}

void TWinWindow::SetChecked(std::string_view name, bool checked) {
  FGui.SendMessageA(Handle(name), BmSetCheck, checked ? 1 : 0, 0);
}

bool TWinWindow::Checked(std::string_view name) const {
  // Only the checked state (1) counts; an indeterminate state (2) reads as false.
  return FGui.SendMessageA(Handle(name), BmGetCheck, 0, 0) == 1;
}

void TWinWindow::SetProgressRange(std::string_view name, int minimum, int maximum) {
  // PBM_SETRANGE32 takes the minimum in wParam and the maximum in lParam.
  FGui.SendMessageA(Handle(name), PbmSetRange32, static_cast<std::uintptr_t>(minimum), maximum);
}

void TWinWindow::SetProgressPosition(std::string_view name, int position) {
  FGui.SendMessageA(Handle(name), PbmSetPos, static_cast<std::uintptr_t>(position), 0);
}

void TWinWindow::SetSliderRange(int minimum, int maximum) {
  const HWND_ slider = Handle("tbAllPhotos");
  // Redraw with the last of the two messages only.
  FGui.SendMessageA(slider, TbmSetRangeMin, 0, minimum);
  // A wParam of 1 asks the trackbar to redraw, so it redraws once with both bounds in place.
  FGui.SendMessageA(slider, TbmSetRangeMax, 1, maximum);
}

int TWinWindow::SliderMaximum() const {
  return static_cast<int>(FGui.SendMessageA(Handle("tbAllPhotos"), TbmGetRangeMax, 0, 0));
}

int TWinWindow::SliderPosition() const {
  return static_cast<int>(FGui.SendMessageA(Handle("tbAllPhotos"), TbmGetPos, 0, 0));
}

void TWinWindow::SetSliderPosition(int position) {
  // A wParam of 1 redraws the thumb at its new place.
  FGui.SendMessageA(Handle("tbAllPhotos"), TbmSetPos, 1, position);
}

// The list view measures a text in its own font; a cell or a caption shows it with margins.
int TWinWindow::ColumnWidthFor(const TControlState& state, const std::string& text) const {
  // For example, a text measuring 80 pixels needs a column 100 wide.
  return FGui.ListViewStringWidth(state.Handle, text) + kColumnTextMargins;
}

void TWinWindow::SetColumnWidth(TControlState& state, size_t column, int width) {
  // The caller must have sized ColumnWidths to cover `column`; FitColumnsToCaptions does this.
  state.ColumnWidths[column] = width;
  FGui.SendMessageA(state.Handle, LvmSetColumnWidth, column, width);
}

// A column is as wide as the layout makes it, or as its caption needs.
void TWinWindow::FitColumnsToCaptions(TControlState& state) {
  const auto& columns = state.Layout->Columns;
  // Resetting to zeros drops widths that earlier rows grew. For a layout width of 60 and a caption
  // measuring 45, the column becomes max(60, 65) = 65.
  state.ColumnWidths.assign(columns.size(), 0);
  for (size_t column = 0; column < columns.size(); ++column)
    SetColumnWidth(state, column,
                   std::max(columns[column].Width, ColumnWidthFor(state, columns[column].Caption)));
}

// Deletes the rows, shrinks the columns back to their captions, then scrolls a long way left. The
// cast keeps -1000000 as a negative scroll in wParam.
void TWinWindow::ClearRows(std::string_view list) {
  TControlState& state = State(list);
  FGui.SendMessageA(state.Handle, LvmDeleteAllItems, 0, 0);
  FitColumnsToCaptions(state);
  FGui.SendMessageA(state.Handle, LvmScroll, static_cast<std::uintptr_t>(std::intptr_t{kFarLeft}), 0);
}

void TWinWindow::AddRow(std::string_view list, const std::vector<std::string>& cells) {
  TControlState& state = State(list);
  FGui.ListViewAppendRow(state.Handle, cells);
  // Columns only ever grow here; ClearRows is what shrinks them.
  FitColumnsTo(state, cells);
}

void TWinWindow::SetRow(std::string_view list, size_t row, const std::vector<std::string>& cells) {
  TControlState& state = State(list);
  // The row's cells are replaced in place, and a column the new text would not fit is widened.
  FGui.ListViewSetRow(state.Handle, static_cast<int>(row), cells);
  FitColumnsTo(state, cells);
}

void TWinWindow::FitColumnsTo(TControlState& state, const std::vector<std::string>& cells) {
  // Cells beyond the layout's columns are ignored. A column of 65 whose text needs 120 becomes
  // 120; text needing 50 leaves it at 65.
  for (size_t column = 0; column < cells.size() && column < state.ColumnWidths.size(); ++column) {
    const int needed = ColumnWidthFor(state, cells[column]);
    if (needed > state.ColumnWidths[column]) SetColumnWidth(state, column, needed);
  }
}

void TWinWindow::ScrollToLastRow(std::string_view list) {
  const HWND_ handle = Handle(list);
  // For an empty list there is no last row, so nothing scrolls.
  const std::intptr_t rows = FGui.SendMessageA(handle, LvmGetItemCount, 0, 0);
  // Partly visible is enough.
  if (rows > 0) FGui.SendMessageA(handle, LvmEnsureVisible, static_cast<std::uintptr_t>(rows - 1), 1);
}

void TWinWindow::ClearDrives(const std::string& text) {
  const HWND_ box = Handle("cbDriveBox");
  // Removes every item; the text below then shows in the edit part with nothing chosen.
  FGui.SendMessageA(box, CbResetContent, 0, 0);
  FGui.ComboBoxExSetEditText(box, text);
}

void TWinWindow::AddDrive(const std::string& caption, bool withIcon) {
  // Image 0 is the only image, the drive icon ComboBoxExSetIcon added; -1 asks for none.
  FGui.ComboBoxExAppendItem(Handle("cbDriveBox"), caption, withIcon ? 0 : -1);
}

void TWinWindow::ChooseDrive(int index) {
  // An index of -1 clears the choice.
  FGui.SendMessageA(Handle("cbDriveBox"), CbSetCurSel, static_cast<std::uintptr_t>(index), 0);
}

int TWinWindow::ChosenDrive() const {
  return static_cast<int>(FGui.SendMessageA(Handle("cbDriveBox"), CbGetCurSel, 0, 0));
}

void TWinWindow::ShowPictureWindow(const std::string& caption, const std::vector<uint8_t>& rgb,
                                   int width, int height, int toWidth, int toHeight) {
  FGui.ShowPictureWindow(FWindow, caption, StretchedBitmap(rgb, width, height, toWidth, toHeight));
}

void TWinWindow::ShowPicture(int slot, const std::vector<uint8_t>& rgb, int width, int height,
                             bool marked) {
  // Stretched to the square first, so the damage mark is drawn at the same size whatever the
  // photo's size.
  Win32Gui::TBitmapPixels bitmap = StretchedBitmap(rgb, width, height, kThumbnailSide, kThumbnailSide);
  if (marked) PaintDamageMark(bitmap);
  FGui.StaticSetBitmap(Handle(WinFaceLayout::SlotImageName(slot)), bitmap);
}

void TWinWindow::StartTimer(std::uintptr_t id, uint32_t milliseconds) {
  FGui.SetTimer(FWindow, id, milliseconds);  // a running one starts again
}

void TWinWindow::StopTimer(std::uintptr_t id) { FGui.KillTimer(FWindow, id); }

// FWindow is 0 before Create and again after WM_DESTROY, so nothing is posted to a window that is
// gone.
bool TWinWindow::PostWork() { return FWindow != 0 && FGui.PostMessageA(FWindow, kWorkPosted, 0, 0); }

bool TWinWindow::ButtonMessageDropped(uint32_t message, uint32_t time, int x, int y) {
  if (!FClickGuard) return false;
  // Releases go to the guard separately from presses and double clicks.
  if (message == WmLButtonUp) return FClickGuard->DropRelease();
  // The active page is passed with each press, so the guard can tell when a second click would
  // land on another page than the first.
  return FClickGuard->DropPress(time, x, y, static_cast<int>(FActivePage));
}

// Returning true makes the window procedure answer 0; false leaves the message to the default
// procedure.
bool TWinWindow::HandleMessage(uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  switch (message) {
    case kWorkPosted:
      if (FHandlers.WorkPosted) FHandlers.WorkPosted();
      return true;
    case WmCommand:
      if (FHandlers.Command)
        FHandlers.Command(static_cast<int>(LowWord(wParam)), static_cast<uint32_t>(HighWord(wParam)));
      return true;
    case WmHScroll:
      // Horizontal scroll messages from any other control are swallowed. The low word is the
      // trackbar's scroll code.
      if (static_cast<HWND_>(lParam) == Handle("tbAllPhotos") && FHandlers.SliderMoved)
        FHandlers.SliderMoved(static_cast<uint32_t>(LowWord(wParam)));
      return true;
    case WmMouseWheel:
      // The wheel's turn is the high word of wParam, a signed number.
      if (FHandlers.WheelTurned)
        FHandlers.WheelTurned(static_cast<int16_t>(static_cast<uint16_t>(HighWord(wParam))));
      return true;
    case WmTimer:
      // The system's timers repeat: ours go off once.
      FGui.KillTimer(FWindow, wParam);
      if (FHandlers.TimerWentOff) FHandlers.TimerWentOff(wParam);
      return true;
    case WmClose:
      // Handled: the window is destroyed only when the handler lets it close.
      if (!FHandlers.CloseRequested || FHandlers.CloseRequested()) FGui.DestroyWindow(FWindow);
      return true;
    case WmDestroy:
      FWindow = 0;  // nothing is posted to it any more
      // Ends the message loop with exit code 0.
      FGui.PostQuitMessage(0);
      return true;
    default:
      return false;
  }
}
