#pragma once
// The native wizard window: built from its layout table through the Win32 GUI layer, it
// shows one page at a time and offers its controls by name. It decides nothing: what a
// click means is for the handlers it is given.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "wizard/windows/SecondClickGuard.h"
#include "wizard/windows/Win32Gui.h"
#include "wizard/windows/WinFaceLayout.h"

// The window could not be made: the system refused a control or the window itself.
class EWindowNotCreated : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TWinWindow {
 public:
  struct THandlers {
    // A button, check box, menu item or shortcut with this control id was used, or the
    // drive box told of a change (`notification` says which).
    std::function<void(int id, uint32_t notification)> Command;
    // The slider moved; `how` is the trackbar's code (Win32Gui::Tb...).
    std::function<void(uint32_t how)> SliderMoved;
    // The user asked to close the window; true lets it close now.
    std::function<bool()> CloseRequested;
    // Work was posted to the window's thread (PostWork).
    std::function<void()> WorkPosted;
    // The mouse wheel turned by `angle` (a notch is 120, away from the user positive).
    std::function<void(int angle)> WheelTurned;
    // The one-shot timer started with StartTimer went off.
    std::function<void(std::uintptr_t id)> TimerWentOff;
  };

  explicit TWinWindow(TWin32Gui& gui);
  TWinWindow(const TWinWindow&) = delete;
  TWinWindow& operator=(const TWinWindow&) = delete;

  // Makes the window with every control of the layout and the first page on show; raises
  // EWindowNotCreated when the system refuses.
  void Create(THandlers handlers);
  // Shows the window on the desktop.
  void Show();
  Win32Gui::HWND_ Window() const { return FWindow; }
  Win32Gui::HWND_ Handle(std::string_view name) const;

  void ShowPage(WinFaceLayout::TPage page);
  WinFaceLayout::TPage ActivePage() const { return FActivePage; }

  // Whether a control shows while its page is on show.
  void SetVisible(std::string_view name, bool visible);
  bool Visible(std::string_view name) const;
  void Enable(std::string_view name, bool enable);
  bool Enabled(std::string_view name) const;

  void SetText(std::string_view name, const std::string& text);
  std::string Text(std::string_view name) const;
  void SetChecked(std::string_view name, bool checked);
  bool Checked(std::string_view name) const;

  void SetProgressRange(std::string_view name, int minimum, int maximum);
  void SetProgressPosition(std::string_view name, int position);

  void SetSliderRange(int minimum, int maximum);
  int SliderPosition() const;
  int SliderMaximum() const;
  void SetSliderPosition(int position);

  // Empties `list`, makes its columns as wide as their captions need again and scrolls it
  // back to its first column.
  void ClearRows(std::string_view list);
  // Adds a row at the end of `list`; a column too narrow for the row's text is widened to
  // show it whole.
  void AddRow(std::string_view list, const std::vector<std::string>& cells);
  void SetRow(std::string_view list, size_t row, const std::vector<std::string>& cells);
  // Scrolls `list` so that its last row is at least partly visible.
  void ScrollToLastRow(std::string_view list);

  // The drive box: emptied with `text` in its edit part, items added at the end with or
  // without the drive icon, and the chosen item (-1 when none).
  void ClearDrives(const std::string& text);
  void AddDrive(const std::string& caption, bool withIcon);
  void ChooseDrive(int index);
  int ChosenDrive() const;

  // A window of its own showing `rgb` (`width` by `height` pixels) stretched to `toWidth`
  // by `toHeight`.
  void ShowPictureWindow(const std::string& caption, const std::vector<uint8_t>& rgb, int width,
                         int height, int toWidth, int toHeight);
  // The picture of slot `slot` (1 to 8): stretched to the image's 105 by 105 pixels, or
  // cleared when `rgb` is empty.
  // `marked`: the photo is damaged or was put together from pieces, and the thumbnail says so.
  void ShowPicture(int slot, const std::vector<uint8_t>& rgb, int width, int height,
                   bool marked = false);

  // Tells the window's thread, from any thread, that work waits for it: WorkPosted runs
  // there once the waiting messages run. False when the window is gone.
  bool PostWork();
  // A one-shot timer: TimerWentOff(id) once `milliseconds` have passed, unless it is
  // started again or stopped first.
  void StartTimer(std::uintptr_t id, uint32_t milliseconds);
  void StopTimer(std::uintptr_t id);

  // The main window's message procedure; true when the message was handled here.
  bool HandleMessage(uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
  // What the system's left-button messages for the window meet first: the second click of a
  // double click that would land on another page than the first is dropped.
  bool ButtonMessageDropped(uint32_t message, uint32_t time, int x, int y);

 private:
  struct TControlState {
    const WinFaceLayout::TControl* Layout = nullptr;
    Win32Gui::HWND_ Handle = 0;
    bool Visible = true;
    std::vector<int> ColumnWidths;  // a list view's columns, as wide as set last
  };
  const TControlState& State(std::string_view name) const;
  TControlState& State(std::string_view name);
  void CreateControl(const WinFaceLayout::TControl& control);
  void ApplyVisibility(const TControlState& state);
  void FitColumnsToCaptions(TControlState& state);
  int ColumnWidthFor(const TControlState& state, const std::string& text) const;
  void SetColumnWidth(TControlState& state, size_t column, int width);
  // A column that a row's text would not fit is widened to show it whole.
  void FitColumnsTo(TControlState& state, const std::vector<std::string>& cells);

  TWin32Gui& FGui;
  THandlers FHandlers;
  Win32Gui::HWND_ FWindow = 0;
  std::map<std::string, TControlState, std::less<>> FControls;
  WinFaceLayout::TPage FActivePage = WinFaceLayout::TPage::SelectDrive;
  std::optional<TSecondClickGuard> FClickGuard;
};
