#pragma once
// A face for tests of the wizard's logic: it keeps what the logic set, as a window would
// show it, records the message boxes and dialogs, and answers them with what the test put
// in. Header only, so that any test target can use it.

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "rawdisk/DiruruzuzError.h"
#include "wizard/WizardFace.h"

struct TRecordedMessage {
  TMessageKind Kind = TMessageKind::Error;
  std::string Caption;
  std::string Text;
};

struct TRecordedFolderDialog {
  std::string Title;
  std::string InitialFolder;
  bool AllowNewFolder = false;
};

struct TRecordedSlot {
  bool Visible = false;
  bool HasPicture = false;
  std::string Caption;
  bool Ticked = false;
  int PictureWidth = 0;
  int PictureHeight = 0;
  std::string Mark;  // the note of a marked picture
};

struct TRecordedDriveItem {
  std::string Caption;
  bool WithIcon = false;
};

struct TRecordedProgress {
  int32_t Minimum = 0;
  int32_t Maximum = 100;
  int32_t Position = 0;
};

class TRecordingFace : public TWizardFace {
 public:
  // What the face answers.
  std::vector<std::string> FolderAnswers;  // one per folder dialog, in order; none left: cancel
  std::string DiskImageAnswer;             // empty: the user cancels
  bool QuestionAnswer = false;
  std::optional<std::string> BrowserError;  // when set, opening the help page raises it
  TPictureRoom Room{1000, 700};
  // Runs inside LetPendingMessagesRun, as the user's actions during long work would.
  std::function<void()> WhileMessagesRun;
  // The face stands for a system whose menus hold the window's thread in loops of their own.
  bool HeldInSystemLoops = false;

  // What the face shows and what was asked of it.
  TWizardPage Page = TWizardPage::tsSelectDrive;
  std::vector<TWizardPage> PagesShown;
  std::map<TWizardControl, std::string> Texts;
  std::map<TWizardControl, bool> Enabled;
  std::vector<TRecordedDriveItem> DriveItems;
  int SelectedDrive = -1;
  int SliderMin = 0;
  int SliderMax = 0;
  int SliderPos = 0;
  std::array<TRecordedSlot, 9> Slots{};  // index 1 to 8
  int SlotsShownCount = 0;               // ShowSlot calls, to tell a page rebuilt
  std::map<TWizardList, std::vector<std::vector<std::string>>> Lists;
  std::map<TWizardProgressBar, TRecordedProgress> Bars;
  std::vector<TRecordedMessage> Messages;
  std::vector<std::string> Questions;
  std::vector<TRecordedFolderDialog> FolderDialogs;
  int DiskImageDialogs = 0;
  std::vector<std::string> OpenedHelpPages;
  int HelpWindowsShown = 0;
  std::vector<std::string> LargerViews;  // their captions
  int MessageRuns = 0;
  bool InputHeld = false;
  std::vector<std::vector<TWizardControl>> InputHolds;
  bool Closed = false;

  // The captions of the error boxes, in order: texts only.
  std::vector<std::string> ErrorTexts() const {
    std::vector<std::string> texts;
    for (const TRecordedMessage& message : Messages) {
      if (message.Kind == TMessageKind::Error) texts.push_back(message.Text);
    }
    return texts;
  }
  // The "File" captions of the visible slots, in slot order.
  std::vector<std::string> VisibleCaptions() const {
    std::vector<std::string> captions;
    for (int slot = 1; slot <= 8; ++slot) {
      if (Slots[slot].Visible) captions.push_back(Slots[slot].Caption);
    }
    return captions;
  }
  bool EnabledNow(TWizardControl control) const {
    const auto found = Enabled.find(control);
    return found == Enabled.end() || found->second;
  }

  void ShowWizardPage(TWizardPage page) override {
    Page = page;
    PagesShown.push_back(page);
  }
  TWizardPage ActiveWizardPage() const override { return Page; }

  void SetText(TWizardControl control, const std::string& text) override {
    Texts[control] = text;
  }
  std::string Text(TWizardControl control) const override {
    const auto found = Texts.find(control);
    return found == Texts.end() ? std::string() : found->second;
  }
  void SetEnabled(TWizardControl control, bool enabled) override { Enabled[control] = enabled; }
  bool IsEnabled(TWizardControl control) const override { return EnabledNow(control); }

  void ClearDriveItems() override {
    DriveItems.clear();
    SelectedDrive = -1;
  }
  void AddDriveItem(const std::string& caption, bool withIcon) override {
    DriveItems.push_back({caption, withIcon});
  }
  void SelectDriveItem(int index) override {
    SelectedDrive = index;
    if (index >= 0) Texts[TWizardControl::cbDriveBox] = DriveItems.at(index).Caption;
  }
  int SelectedDriveItem() const override { return SelectedDrive; }

  void SetSliderRange(int minimum, int maximum) override {
    SliderMin = minimum;
    SliderMax = maximum;
    if (SliderPos > SliderMax) SliderPos = SliderMax;
    if (SliderPos < SliderMin) SliderPos = SliderMin;
  }
  void SetSliderPosition(int position) override {
    SliderPos = std::max(SliderMin, std::min(SliderMax, position));
  }
  int SliderPosition() const override { return SliderPos; }
  int SliderMaximum() const override { return SliderMax; }

  void ShowSlot(int slot, const std::string& caption, bool ticked) override {
    TRecordedSlot& shown = Slot(slot);
    shown.Visible = true;
    shown.Caption = caption;
    shown.Ticked = ticked;
    ++SlotsShownCount;
  }
  void SetSlotPicture(int slot, const TDecodedPicture& picture) override {
    TRecordedSlot& shown = Slot(slot);
    shown.HasPicture = true;
    shown.PictureWidth = picture.Width;
    shown.PictureHeight = picture.Height;
  }
  void HideSlot(int slot) override { Slot(slot) = TRecordedSlot{}; }
  void MarkSlot(int slot, const std::string& note) override { Slot(slot).Mark = note; }
  void SetSlotTick(int slot, bool ticked) override { Slot(slot).Ticked = ticked; }
  bool SlotTicked(int slot) const override { return Slots.at(slot).Ticked; }

  void ClearList(TWizardList list) override { Lists[list].clear(); }
  void AddListRow(TWizardList list, const std::vector<std::string>& texts) override {
    Lists[list].push_back(texts);
  }
  void SetListRow(TWizardList list, size_t row, const std::vector<std::string>& texts) override {
    if (row < Lists[list].size()) Lists[list][row] = texts;
  }
  void ScrollToLastRow(TWizardList) override {}

  void SetProgressRange(TWizardProgressBar bar, int32_t minimum, int32_t maximum) override {
    Bars[bar].Minimum = minimum;
    Bars[bar].Maximum = maximum;
  }
  void SetProgressPosition(TWizardProgressBar bar, int32_t position) override {
    Bars[bar].Position = position;
  }

  void ShowMessage(TMessageKind kind, const std::string& caption,
                   const std::string& text) override {
    Messages.push_back({kind, caption, text});
  }
  bool AskQuestion(const std::string&, const std::string& text) override {
    Questions.push_back(text);
    return QuestionAnswer;
  }
  std::string ChooseFolder(const std::string& title, const std::string& initialFolder,
                           bool allowNewFolder) override {
    FolderDialogs.push_back({title, initialFolder, allowNewFolder});
    if (FolderAnswers.empty()) return {};
    std::string answer = FolderAnswers.front();
    FolderAnswers.erase(FolderAnswers.begin());
    return answer;
  }
  std::string ChooseDiskImage() override {
    ++DiskImageDialogs;
    return DiskImageAnswer;
  }
  void OpenHelpPage(const std::string& path) override {
    if (BrowserError) throw EDiruruzuzError(*BrowserError);
    OpenedHelpPages.push_back(path);
  }
  void ShowHelpWindow() override { ++HelpWindowsShown; }

  TPictureRoom LargerViewRoom() const override { return Room; }
  void ShowLargerView(const std::string& caption, const TDecodedPicture&) override {
    LargerViews.push_back(caption);
  }

  void LetPendingMessagesRun() override {
    ++MessageRuns;
    if (WhileMessagesRun) WhileMessagesRun();
  }
  void HoldInput(const std::vector<TWizardControl>& open) override {
    InputHeld = true;
    InputHolds.push_back(open);
  }
  void ReleaseInput() override { InputHeld = false; }

  void CloseWindow() override { Closed = true; }
  bool SystemLoopsHoldTheWindowsThread() const override { return HeldInSystemLoops; }

  // Posted work waits here until the test runs it, as a window runs it from its loop.
  void PostToWindowThread(std::function<void()> work) override {
    const std::lock_guard<std::mutex> hold(Posts->Lock);
    Posts->Work.push_back(std::move(work));
  }
  // Runs the work posted so far; how many there were.
  size_t RunPosted() {
    std::vector<std::function<void()>> due;
    {
      const std::lock_guard<std::mutex> hold(Posts->Lock);
      due.swap(Posts->Work);
    }
    for (auto& work : due) work();
    return due.size();
  }

  bool Dragging = false;
  int RestTimerStarts = 0;
  bool RestTimerRunning = false;
  bool SliderDragging() const override { return Dragging; }
  void StartSliderRestTimer(int) override {
    ++RestTimerStarts;
    RestTimerRunning = true;
  }
  void StopSliderRestTimer() override { RestTimerRunning = false; }

 private:
  // Shared by copies, so that a face can be replaced by a fresh one (once nothing posts).
  struct TPosts {
    std::mutex Lock;
    std::vector<std::function<void()>> Work;
  };
  std::shared_ptr<TPosts> Posts = std::make_shared<TPosts>();

  TRecordedSlot& Slot(int slot) {
    if (slot < 1 || slot > 8) throw std::out_of_range("no such slot");
    return Slots[slot];
  }
};
