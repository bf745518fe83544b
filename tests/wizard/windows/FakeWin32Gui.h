#pragma once
// A scripted Windows for the native window: it keeps every window and control it is asked
// to make with the state the messages of the window give them, and lets a test use them
// as a user would (a click, a slider move, a close request).

#include <array>
#include <cstdint>
#include <mutex>
#include <functional>
#include <utility>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "wizard/windows/Win32Gui.h"

class TFakeWin32Gui : public TWin32Gui {
 public:
  // The state of one child window as the window's calls leave it. Which fields matter depends on
  // ClassName: list fields for a list view, Items for a combo box, Bitmap for a static image.
  struct TFakeControl {
    Win32Gui::HWND_ Parent = 0;
    std::string ClassName;
    std::string Text;
    uint32_t Style = 0;
    uint32_t ExStyle = 0;
    Win32Gui::TRect Rect;
    int Id = 0;
    bool Bold = false;
    bool Visible = false;
    bool Enabled = true;
    bool Checked = false;
    int RangeMin = 0, RangeMax = 0, Position = 0;  // progress bar or slider
    uint32_t ExtendedListStyle = 0;
    std::vector<std::pair<std::string, int>> Columns;
    std::vector<std::vector<std::string>> Rows;
    // Stays -1 until an LvmEnsureVisible message arrives.
    int EnsuredVisibleRow = -1;
    int ScrolledLeftBy = 0;        // LVM_SCROLL's horizontal moves, added up
    int IconResource = 0;                           // a combo box's image list
    std::vector<std::pair<std::string, int>> Items;  // a combo box's items and images
    // -1 means no item is chosen, and CbResetContent sets it back to -1.
    int CurrentItem = -1;
    int MinVisible = 0;
    Win32Gui::TBitmapPixels Bitmap;
    int BitmapResource = 0;
  };

  // --- What the window made ---
  Win32Gui::HWND_ MainWindow = 0;
  std::string Caption;
  int ClientWidth = 0, ClientHeight = 0;
  uint32_t Style = 0, ExStyle = 0;
  std::vector<Win32Gui::TMenu> Menus;
  bool MainWindowShown = false;
  bool Destroyed = false;
  // Stays -1 until PostQuitMessage runs; RunMessageLoop hands this value back.
  int QuitCode = -1;
  // Holds only child controls, not the main window, so EnableWindow or SendMessageA on the main
  // window throws std::out_of_range from at().
  std::map<Win32Gui::HWND_, TFakeControl> Controls;
  std::vector<std::string> MessageBoxes;  // "caption|text|type"
  std::vector<std::string> Opened;        // ShellExecuteOpen's files
  std::vector<std::string> FileDialogTitles;
  std::string PictureWindowCaption;
  Win32Gui::TBitmapPixels PictureWindow;

  // --- Scripted answers ---
  bool CommonControlsPresent = true;
  std::set<std::string> RefusedClasses;  // controls of these classes cannot be made
  // Every MessageBoxA call returns this answer, whatever the box's type.
  int MessageBoxAnswer = Win32Gui::IdOk;
  // Returned by GetOpenFileNameA for every dialog the window opens.
  std::string ChosenFile;
  Win32Gui::TRect Desktop{0, 0, 1024, 768};
  Win32Gui::TDoubleClickSpan DoubleClick{500, 4, 4};
  // Returned by ShellExecuteOpen for every file opened.
  std::intptr_t ShellResult = 42;
  // Counts the calls to PumpWaitingMessages.
  int Pumps = 0;

  // Searches linearly in handle order, so with duplicate ids the earliest-made control wins. An
  // unknown id throws, so a test that names a missing control fails at once.
  TFakeControl& Control(int id) {
    for (auto& [handle, control] : Controls)
      if (control.Id == id) return control;
    throw std::logic_error("no control with id " + std::to_string(id));
  }
  // Returns 0 for an unknown id, and Click and Notify then send 0 as lParam, as for a menu item.
  Win32Gui::HWND_ HandleOf(int id) {
    for (auto& [handle, control] : Controls)
      if (control.Id == id) return handle;
    return 0;
  }

  // The user's actions, as the system hands them to the window.
  bool Send(uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    // The handler comes from CreateMainWindow; if it has not run, the empty std::function throws
    // std::bad_function_call.
    return Handler(message, wParam, lParam);
  }
  // A click on a button, check box or menu item: an automatic check box changes its tick
  // first, as the system's does.
  void Click(int id) {
    const Win32Gui::HWND_ handle = HandleOf(id);
    // The low four style bits hold the button type, so only an automatic check box toggles here. A
    // plain button or a menu item with no control is left alone.
    if (handle != 0 && (Controls[handle].Style & 0xF) == Win32Gui::BsAutoCheckBox)
      Controls[handle].Checked = !Controls[handle].Checked;
    // The id travels in the low word of wParam with notification code 0, which is what a click
    // sends.
    Send(Win32Gui::WmCommand, static_cast<std::uintptr_t>(id), static_cast<std::intptr_t>(handle));
  }
  void Notify(int id, uint32_t notification) {
    // The notification goes in the high word: id 12 with notification 1 gives wParam 0x1000C.
    Send(Win32Gui::WmCommand, static_cast<std::uintptr_t>(id) | (std::uintptr_t{notification} << 16),
         static_cast<std::intptr_t>(HandleOf(id)));
  }
  // A press or release of the left button, as the message loop meets it: true when the
  // window's filter dropped it.
  bool Button(uint32_t message, uint32_t time, int x, int y) {
    // With no filter installed, nothing is dropped and the result is false.
    return ButtonFilter && ButtonFilter(message, time, x, y);
  }
  // The slider moved by a key or a click (`how` 0, TB_LINEUP) or dragged (TB_THUMBTRACK).
  void MoveSlider(int id, int position, uint32_t how = 0) {
    // The position is stored first, so a handler that asks the slider for its position during the
    // message sees the new value.
    Control(id).Position = position;
    Send(Win32Gui::WmHScroll, how, static_cast<std::intptr_t>(HandleOf(id)));
  }
  void EndSliderMove(int id) {
    Send(Win32Gui::WmHScroll, Win32Gui::TbEndTrack, static_cast<std::intptr_t>(HandleOf(id)));
  }

  // --- The layer ---
  bool InitCommonControls() override { return CommonControlsPresent; }

  Win32Gui::HWND_ CreateMainWindow(const std::string& caption, int clientWidth, int clientHeight,
                                   uint32_t style, uint32_t exStyle,
                                   const std::vector<Win32Gui::TMenu>& menus,
                                   Win32Gui::TMessageHandler handler) override {
    Caption = caption;
    ClientWidth = clientWidth;
    ClientHeight = clientHeight;
    Style = style;
    ExStyle = exStyle;
    Menus = menus;
    Handler = std::move(handler);
    // The main window draws from the same counter as the controls, so no control can share its
    // handle.
    MainWindow = NextHandle++;
    return MainWindow;
  }

  Win32Gui::HWND_ CreateControl(Win32Gui::HWND_ parent, const std::string& className,
                                const std::string& caption, uint32_t style, uint32_t exStyle,
                                const Win32Gui::TRect& rect, int id, bool bold) override {
    // Returning 0 mimics a failed creation, letting tests drive the window's fallback paths.
    if (RefusedClasses.count(className)) return 0;
    TFakeControl control;
    control.Parent = parent;
    control.ClassName = className;
    // A ComboBoxEx32 starts with empty text whatever caption it gets; its text comes only from
    // ComboBoxExSetEditText.
    control.Text = className == "ComboBoxEx32" ? "" : caption;
    control.Style = style;
    control.ExStyle = exStyle;
    control.Rect = rect;
    control.Id = id;
    control.Bold = bold;
    control.Visible = (style & Win32Gui::WsVisible) != 0;
    control.Enabled = (style & Win32Gui::WsDisabled) == 0;
    // The control is stored under the current counter value, and the same value is returned before
    // the counter moves on.
    Controls[NextHandle] = control;
    return NextHandle++;
  }

  void SetButtonFilter(Win32Gui::HWND_, Win32Gui::TButtonFilter filter) override {
    ButtonFilter = std::move(filter);
  }
  Win32Gui::TDoubleClickSpan DoubleClickSpan() override { return DoubleClick; }

  int RunMessageLoop(Win32Gui::HWND_, const std::vector<Win32Gui::TAccelerator>&) override {
    // There is no loop here: the call returns at once with the recorded quit code, or -1 if none
    // was posted.
    return QuitCode;
  }
  // What the user does while the window's waiting messages run, once.
  std::function<void()> OnPump;
  void PumpWaitingMessages() override {
    ++Pumps;
    // std::exchange clears OnPump before calling it, so the action runs once even if it pumps
    // again. An OnPump set inside the action is kept for the next pump.
    if (OnPump) std::exchange(OnPump, nullptr)();
    // Posted messages reach the window after the scripted action, so those the action posts arrive
    // in this same pump.
    DeliverPosted();
  }
  // The messages posted so far reach the window, as the message loop hands them over.
  void DeliverPosted() {
    std::vector<std::array<std::uintptr_t, 3>> posted;
    {
      std::lock_guard<std::mutex> lock(PostedLock);
      // The queue is swapped out under the lock and delivered without it. A handler can therefore
      // post again without deadlock, and its new messages wait for the next delivery.
      posted.swap(Posted);
    }
    for (const auto& [message, wParam, lParam] : posted)
      Send(static_cast<uint32_t>(message), wParam, static_cast<std::intptr_t>(lParam));
  }
  std::map<std::uintptr_t, uint32_t> Timers;  // running timers and their periods
  // Setting a running id again just replaces its period, and setting never fails.
  bool SetTimer(Win32Gui::HWND_, std::uintptr_t id, uint32_t milliseconds) override {
    Timers[id] = milliseconds;
    return true;
  }
  // True only when the timer was running, so a second kill returns false.
  bool KillTimer(Win32Gui::HWND_, std::uintptr_t id) override { return Timers.erase(id) == 1; }
  // A running timer goes off.
  void TimerGoesOff(std::uintptr_t id) {
    // A timer that was never set, or was killed, sends nothing.
    if (Timers.count(id)) Send(Win32Gui::WmTimer, id, 0);
  }
  bool PostMessageA(Win32Gui::HWND_ window, uint32_t message, std::uintptr_t wParam,
                    std::intptr_t lParam) override {
    // Posting fails for any window but the main one, and after DestroyWindow.
    if (window != MainWindow || Destroyed) return false;
    std::lock_guard<std::mutex> lock(PostedLock);
    Posted.push_back({message, wParam, static_cast<std::uintptr_t>(lParam)});
    return true;
  }
  void PostQuitMessage(int exitCode) override { QuitCode = exitCode; }
  bool DestroyWindow(Win32Gui::HWND_ window) override {
    if (window == MainWindow) {
      // Destroyed is set before WM_DESTROY is sent, so any post the handler makes while being
      // destroyed is refused.
      Destroyed = true;
      Send(Win32Gui::WmDestroy, 0, 0);
    }
    return true;
  }

  bool ShowWindow(Win32Gui::HWND_ window, int command) override {
    // Any command other than SwHide counts as showing the window.
    const bool shown = command != Win32Gui::SwHide;
    if (window == MainWindow)
      MainWindowShown = shown;
    else
      Controls.at(window).Visible = shown;
    return true;
  }
  bool EnableWindow(Win32Gui::HWND_ window, bool enable) override {
    Controls.at(window).Enabled = enable;
    return true;
  }
  bool IsWindowEnabled(Win32Gui::HWND_ window) override { return Controls.at(window).Enabled; }
  bool SetWindowTextA(Win32Gui::HWND_ window, const std::string& text) override {
    if (window == MainWindow)
      Caption = text;
    else
      Controls.at(window).Text = text;
    return true;
  }
  std::string GetWindowTextA(Win32Gui::HWND_ window) override {
    return window == MainWindow ? Caption : Controls.at(window).Text;
  }

  std::intptr_t SendMessageA(Win32Gui::HWND_ window, uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam) override {
    using namespace Win32Gui;
    TFakeControl& control = Controls.at(window);
    // The common controls' messages share numbers: each control reads them as its own.
    if (control.ClassName == "msctls_trackbar32") {
      switch (message) {
        case TbmGetPos: return control.Position;
        case TbmGetRangeMin: return control.RangeMin;
        case TbmGetRangeMax: return control.RangeMax;
        // Here the new position arrives in lParam, while the progress bar takes it in wParam.
        case TbmSetPos: control.Position = static_cast<int>(lParam); Clamp(control); return 0;
        case TbmSetRangeMin: control.RangeMin = static_cast<int>(lParam); Clamp(control); return 0;
        case TbmSetRangeMax: control.RangeMax = static_cast<int>(lParam); Clamp(control); return 0;
        case TbmSetPageSize: return 0;
      }
    }
    if (control.ClassName == "msctls_progress32") {
      switch (message) {
        // The progress bar keeps its range and position exactly as given, without clamping.
        case PbmSetRange32:
          control.RangeMin = static_cast<int>(wParam);
          control.RangeMax = static_cast<int>(lParam);
          return 0;
        case PbmSetPos: control.Position = static_cast<int>(wParam); return 0;
        case PbmGetPos: return control.Position;
      }
    }
    // Messages that are not for a trackbar or progress bar, including their other messages, fall
    // through to this shared switch.
    switch (message) {
      case BmGetCheck: return control.Checked ? 1 : 0;
      // Only wParam 1 ticks the box; 0, 2 or any other value clears it.
      case BmSetCheck: control.Checked = wParam == 1; return 0;
      case CbGetCurSel: return control.CurrentItem;
      case CbSetCurSel: control.CurrentItem = static_cast<int>(wParam); return control.CurrentItem;
      case CbResetContent: control.Items.clear(); control.CurrentItem = -1; return 0;
      case CbSetMinVisible: control.MinVisible = static_cast<int>(wParam); return 1;
      case LvmDeleteAllItems: control.Rows.clear(); return 1;
      case LvmEnsureVisible: control.EnsuredVisibleRow = static_cast<int>(wParam); return 1;
      case LvmGetItemCount: return static_cast<std::intptr_t>(control.Rows.size());
      case LvmSetColumnWidth: control.Columns.at(wParam).second = static_cast<int>(lParam); return 1;
      // wParam is read as a signed step, so a scroll by -30 raises ScrolledLeftBy by 30.
      case LvmScroll: control.ScrolledLeftBy -= static_cast<int>(static_cast<std::intptr_t>(wParam)); return 1;
      case LvmSetExtendedListViewStyle: control.ExtendedListStyle = static_cast<uint32_t>(lParam); return 0;
      // An unhandled message throws, so a test notices a message the fake does not model.
      default: throw std::logic_error("unexpected message " + std::to_string(message));
    }
  }

  void ListViewInsertColumn(Win32Gui::HWND_ list, int column, const std::string& caption,
                            int width) override {
    auto& columns = Controls.at(list).Columns;
    columns.insert(columns.begin() + column, {caption, width});
  }
  // Every character of the list's font is kCharacterWidth pixels wide.
  static constexpr int kCharacterWidth = 6;
  int ListViewStringWidth(Win32Gui::HWND_, const std::string& text) override {
    // A caption of four characters, such as "Size", measures 24 pixels.
    return kCharacterWidth * static_cast<int>(text.size());
  }
  int ListViewAppendRow(Win32Gui::HWND_ list, const std::vector<std::string>& cells) override {
    auto& rows = Controls.at(list).Rows;
    rows.push_back(cells);
    // Returns the new row's index: 0 for the first row appended.
    return static_cast<int>(rows.size()) - 1;
  }
  void ListViewSetRow(Win32Gui::HWND_ list, int row, const std::vector<std::string>& cells) override {
    auto& rows = Controls.at(list).Rows;
    // A row index outside the rows is ignored and nothing changes.
    if (row >= 0 && size_t(row) < rows.size()) rows[size_t(row)] = cells;
  }
  bool ComboBoxExSetIcon(Win32Gui::HWND_ combo, int iconResource) override {
    Controls.at(combo).IconResource = iconResource;
    return true;
  }
  bool ComboBoxExAppendItem(Win32Gui::HWND_ combo, const std::string& caption, int image) override {
    Controls.at(combo).Items.emplace_back(caption, image);
    return true;
  }
  bool ComboBoxExSetEditText(Win32Gui::HWND_ combo, const std::string& text) override {
    Controls.at(combo).Text = text;
    return true;
  }
  bool StaticSetBitmap(Win32Gui::HWND_ image, const Win32Gui::TBitmapPixels& pixels) override {
    Controls.at(image).Bitmap = pixels;
    return true;
  }
  bool StaticSetBitmapResource(Win32Gui::HWND_ image, int bitmapResource) override {
    Controls.at(image).BitmapResource = bitmapResource;
    return true;
  }
  int MessageBoxA(Win32Gui::HWND_, const std::string& text, const std::string& caption,
                  uint32_t type) override {
    // Recorded as caption first, though the call takes the text first.
    MessageBoxes.push_back(caption + "|" + text + "|" + std::to_string(type));
    return MessageBoxAnswer;
  }
  std::string GetOpenFileNameA(Win32Gui::HWND_, const std::string& title) override {
    FileDialogTitles.push_back(title);
    return ChosenFile;
  }
  void ShowPictureWindow(Win32Gui::HWND_, const std::string& caption,
                         const Win32Gui::TBitmapPixels& pixels) override {
    PictureWindowCaption = caption;
    PictureWindow = pixels;
  }
  Win32Gui::TRect WorkArea() override { return Desktop; }
  std::intptr_t ShellExecuteOpen(const std::string& file) override {
    Opened.push_back(file);
    return ShellResult;
  }
  std::string SystemErrorMessage(uint32_t code) override {
    // A fixed wording built from the code: code 5 gives "System error 5.".
    return "System error " + std::to_string(code) + ".";
  }

 private:
  // The maximum is raised to the minimum first, then the position is bounded: min 10, max 5 and
  // position 20 end as max 10 and position 10.
  static void Clamp(TFakeControl& control) {
    if (control.RangeMax < control.RangeMin) control.RangeMax = control.RangeMin;
    if (control.Position > control.RangeMax) control.Position = control.RangeMax;
    if (control.Position < control.RangeMin) control.Position = control.RangeMin;
  }

  Win32Gui::TMessageHandler Handler;
  Win32Gui::TButtonFilter ButtonFilter;
  // Guards Posted, since PostMessageA may fill the queue from a thread other than the one
  // delivering it.
  std::mutex PostedLock;
  std::vector<std::array<std::uintptr_t, 3>> Posted;
  Win32Gui::HWND_ NextHandle = 0x100;
};
