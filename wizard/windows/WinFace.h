#pragma once
// The wizard's native Windows face: the window of WinWindow shows what the wizard's logic
// tells it, and hands each user action (a click, a menu command, F1, the slider, a close
// request) to the logic's handler of the same name. It decides nothing itself.

#include <array>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "wizard/WizardFace.h"
#include "wizard/windows/Win32Gui.h"
#include "wizard/windows/WinWindow.h"

class TWizardLogic;

class TWinFace final : public TWizardFace {
 public:
  // The folder dialog (BrowseForFolderU.h on Windows).
  using TBrowseForFolder = std::function<std::string(
      const std::string& title, const std::string& initialFolder, bool allowNewFolder)>;

  TWinFace(TWin32Gui& gui, TBrowseForFolder browseForFolder);

  // Makes the window and hands its user actions to `logic`, which must outlive the face;
  // raises EWindowNotCreated when the system refuses. The window is not shown yet.
  void Create(TWizardLogic& logic);
  void Show() { Window.Show(); }
  TWinWindow& NativeWindow() { return Window; }

  void ShowWizardPage(TWizardPage page) override;
  TWizardPage ActiveWizardPage() const override;
  void SetText(TWizardControl control, const std::string& text) override;
  std::string Text(TWizardControl control) const override;
  void SetEnabled(TWizardControl control, bool enabled) override;
  bool IsEnabled(TWizardControl control) const override;
  void ClearDriveItems() override;
  void AddDriveItem(const std::string& caption, bool withIcon) override;
  void SelectDriveItem(int index) override;
  int SelectedDriveItem() const override;
  void SetSliderRange(int minimum, int maximum) override;
  void SetSliderPosition(int position) override;
  int SliderPosition() const override;
  int SliderMaximum() const override;
  void ShowSlot(int slot, const std::string& caption, bool ticked) override;
  void SetSlotPicture(int slot, const TDecodedPicture& picture) override;
  void MarkSlot(int slot, const std::string& note) override;
  void HideSlot(int slot) override;
  void SetSlotTick(int slot, bool ticked) override;
  bool SlotTicked(int slot) const override;
  void ClearList(TWizardList list) override;
  void AddListRow(TWizardList list, const std::vector<std::string>& texts) override;
  void SetListRow(TWizardList list, size_t row, const std::vector<std::string>& texts) override;
  void ScrollToLastRow(TWizardList list) override;
  void SetProgressRange(TWizardProgressBar bar, int32_t minimum, int32_t maximum) override;
  void SetProgressPosition(TWizardProgressBar bar, int32_t position) override;
  void ShowMessage(TMessageKind kind, const std::string& caption,
                   const std::string& text) override;
  bool AskQuestion(const std::string& caption, const std::string& text) override;
  std::string ChooseFolder(const std::string& title, const std::string& initialFolder,
                           bool allowNewFolder) override;
  std::string ChooseDiskImage() override;
  void OpenHelpPage(const std::string& path) override;
  void ShowHelpWindow() override;
  TPictureRoom LargerViewRoom() const override;
  void ShowLargerView(const std::string& caption, const TDecodedPicture& picture) override;
  void LetPendingMessagesRun() override;
  void HoldInput(const std::vector<TWizardControl>& open) override;
  void ReleaseInput() override;
  void CloseWindow() override;
  void PostToWindowThread(std::function<void()> work) override;
  // A menu open, or the window moved, runs the system's own loop on the window's thread.
  bool SystemLoopsHoldTheWindowsThread() const override { return true; }
  bool SliderDragging() const override { return Dragging; }
  void StartSliderRestTimer(int milliseconds) override;
  void StopSliderRestTimer() override;

 private:
  // The logic's handler for a command of the window; none for a control that is not open
  // while the input is held.
  void Command(int id, uint32_t notification);
  // Runs the work posted to the window's thread, in the order it came.
  void RunPostedWork();
  // A click on the thumbnail of `slot`: its check box clicked, when it shows.
  void ClickSlotCheckBox(int slot);
  // The slider's handle dragged, let go, or the slider moved otherwise.
  void SliderMoved(uint32_t how);
  bool CloseRequested();
  void Dispatch(const std::function<void()>& handler);
  bool InputOpenTo(int id) const;

  TWin32Gui& Gui;
  // By slot (1 to 8): the photo there is damaged or was put together from pieces, and its
  // picture carries a mark.
  std::array<bool, 9> SlotMarked{};
  TBrowseForFolder BrowseForFolder;
  TWinWindow Window;
  TWizardLogic* Logic = nullptr;
  std::mutex PostedLock;  // guards Posted, which the decoders' threads fill
  std::deque<std::function<void()>> Posted;
  bool Holding = false;
  bool Dragging = false;  // the slider's handle is held down
  std::set<int> OpenWhileHolding;  // control ids
  int Running = 0;                 // handlers of the logic running now, nested by the pump
  bool CloseWhenIdle = false;      // closed while a handler ran: destroyed when it returns
};
