#pragma once
// What the wizard's logic asks of the window that shows it: the face. The logic
// (TWizardLogic) takes every decision (page flow, the checks before a scan, the ticks, the
// recovery, the texts of every message); a face only shows what it is told and hands the
// user's actions to the logic's handlers. One face is made with Qt, one with the Win32
// API, and the tests record what the logic asked.
//
// Contract for every face:
// - Nothing the logic sets calls the logic back: setting the slider's position or range,
//   a check box's tick or the drive box's selection is no user action.
// - Slots are numbered 1 to 8: 1 to 4 the upper row, 5 to 8 the lower row, left to right.
// - Texts are byte strings in the system's 8-bit encoding, as the core's paths are.
// - Everything is called on the window's own thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "picture/JPEGImage.h"

// The wizard's four pages, in their order; tabs are never shown.
enum class TWizardPage { tsSelectDrive, tsInProgress, tsShowPhotos, tsSavePhotos };

// The controls whose text or state the logic sets or reads.
enum class TWizardControl {
  cbDriveBox,       // the drive box's text (its edit part)
  txtOutputFolder,  // the destination folder
  btnRefresh,
  btnBrowse,
  btnScan,
  btnStop,        // ends a scan early
  lblScanStatus,  // under the scan's bar: read of how much, speed, time left
  tbAllPhotos,
  lblPhotoCount,  // on the photo page: "393 photos, page 3 of 50"
  btnSelectAll,
  btnDeselect,
  btnRestart,
  btnRecover,
  btnMainMenu,
  gbRecovering,       // the recovery page's frame: its title says whether the recovery ended
  lblRecoverSummary,  // under the recovery list: how many photos were written where
  btnOpenFolder,      // opens the folder the photos were written to
};

// The two report-style lists: found files ("File Number", "Photo Type", "Found In",
// "File Size") and recovered files ("File #", "File Name").
enum class TWizardList { lvFoundFiles, lvRecovering };

// The scan's bar (smooth) and the recovery's bar (segmented).
enum class TWizardProgressBar { pbProgress, pbRecoverProgress };

// How a message box looks: the error icon, or the program's icon for information.
enum class TMessageKind { Error, Information };

// The room a face offers for a picture, in pixels.
struct TPictureRoom {
  int Width = 0;
  int Height = 0;
};

class TWizardFace {
 public:
  virtual ~TWizardFace() = default;

  // Makes `page` the one on show.
  virtual void ShowWizardPage(TWizardPage page) = 0;
  // The page on show.
  virtual TWizardPage ActiveWizardPage() const = 0;

  // Sets the text of an edit, a label or the drive box's edit part.
  virtual void SetText(TWizardControl control, const std::string& text) = 0;
  // The text the control shows now, as the user may have typed it.
  virtual std::string Text(TWizardControl control) const = 0;
  // Enables or disables a control; a disabled one takes no input.
  virtual void SetEnabled(TWizardControl control, bool enabled) = 0;
  virtual bool IsEnabled(TWizardControl control) const = 0;

  // Removes every item of the drive box; its text is then set with SetText.
  virtual void ClearDriveItems() = 0;
  // Appends an item to the drive box, with the removable-drive icon when `withIcon` is true.
  // No item becomes selected by it, and the box's text stays as it was.
  virtual void AddDriveItem(const std::string& caption, bool withIcon) = 0;
  // Selects item `index`, showing its caption; -1 selects none and leaves the text to the
  // logic (SetText).
  virtual void SelectDriveItem(int index) = 0;
  // The selected item's index, -1 when none is.
  virtual int SelectedDriveItem() const = 0;

  // The slider's range, each position one page of photos, and its position.
  virtual void SetSliderRange(int minimum, int maximum) = 0;
  virtual void SetSliderPosition(int position) = 0;
  virtual int SliderPosition() const = 0;
  virtual int SliderMaximum() const = 0;

  // Shows slot `slot`'s check box with `caption` and `ticked`; its picture comes with
  // SetSlotPicture.
  virtual void ShowSlot(int slot, const std::string& caption, bool ticked) = 0;
  // Shows `picture` in slot `slot`'s image, stretched to fill it (105 by 105) without
  // keeping its proportions.
  virtual void SetSlotPicture(int slot, const TDecodedPicture& picture) = 0;
  // Hides the slot's check box and clears its image.
  virtual void HideSlot(int slot) = 0;
  // Marks a shown slot's picture as one to look at twice, `note` saying why ("damaged:
  // unreadable sectors", "put together from 2 pieces"); an empty note takes the mark away.
  // A face without marks keeps the default, and the note shows in the larger view's title.
  virtual void MarkSlot(int /*slot*/, const std::string& /*note*/) {}
  // Sets the tick of a shown slot's check box.
  virtual void SetSlotTick(int slot, bool ticked) = 0;
  // The tick the slot's check box shows now (after the user's click, its new state).
  virtual bool SlotTicked(int slot) const = 0;

  // The report-style lists: emptied, a row of column texts appended, the last row
  // scrolled into view.
  virtual void ClearList(TWizardList list) = 0;
  virtual void AddListRow(TWizardList list, const std::vector<std::string>& texts) = 0;
  // The texts of the row at `row` (0 for the first), shown anew.
  virtual void SetListRow(TWizardList list, size_t row, const std::vector<std::string>& texts) = 0;
  virtual void ScrollToLastRow(TWizardList list) = 0;

  // The progress bars' range and position.
  virtual void SetProgressRange(TWizardProgressBar bar, int32_t minimum, int32_t maximum) = 0;
  virtual void SetProgressPosition(TWizardProgressBar bar, int32_t position) = 0;

  // A modal message box with `caption`, `text` and one OK button; returns once it is closed.
  virtual void ShowMessage(TMessageKind kind, const std::string& caption,
                           const std::string& text) = 0;
  // A modal message box with "Yes" and "No"; true for "Yes".
  virtual bool AskQuestion(const std::string& caption, const std::string& text) = 0;
  // The folder dialog with `title` above the folders, `initialFolder` selected when not
  // empty, and a way to make a new folder when `allowNewFolder`: the chosen folder of the
  // file system, or empty when the user cancels.
  virtual std::string ChooseFolder(const std::string& title, const std::string& initialFolder,
                                   bool allowNewFolder) = 0;
  // A file dialog for a disk image to scan: the chosen file, or empty when cancelled.
  virtual std::string ChooseDiskImage() = 0;
  // Opens the help page at `path` (a file of the installed program) in the user's web
  // browser; raises EDiruruzuzError with the reason when no browser takes it.
  virtual void OpenHelpPage(const std::string& path) = 0;
  // Shows the help page bundled in the program in a window of the program's own.
  virtual void ShowHelpWindow() = 0;

  // The room for a photo seen larger: most of the screen.
  virtual TPictureRoom LargerViewRoom() const = 0;
  // Shows `picture` larger in a window of its own titled `caption`, scaled to fit the room
  // with its proportions kept.
  virtual void ShowLargerView(const std::string& caption, const TDecodedPicture& picture) = 0;

  // Lets the window's waiting messages run: repaints, the menu, "Stop", a close request.
  // The logic calls it at most about every 16 ms during long work.
  virtual void LetPendingMessagesRun() = 0;
  // From now until ReleaseInput, the user's clicks and keys reach only the controls in
  // `open` (and the menu); what else the user gives is dropped.
  virtual void HoldInput(const std::vector<TWizardControl>& open) = 0;
  // Lets input already queued run into the held gate (so it is dropped), then lets input
  // reach every control again.
  virtual void ReleaseInput() = 0;

  // Closes the window, which ends the program.
  virtual void CloseWindow() = 0;

  // True where the system runs loops of its own on the window's thread while a menu is
  // open or the window is moved (Win32): work on that thread stands still meanwhile, so the
  // scan and the recovery run beside the window (WindowRelay.h).
  virtual bool SystemLoopsHoldTheWindowsThread() const { return false; }

  // Runs `work` on the window's thread once its waiting messages run; may be called from any
  // thread (the thumbnail decoders call it). Work posted while the window goes away is
  // dropped.
  virtual void PostToWindowThread(std::function<void()> work) = 0;

  // True while the user holds the slider's handle down, dragging it. A face whose slider
  // reports no drag keeps the default: every move is then a page turn of its own.
  virtual bool SliderDragging() const { return false; }
  // (Re)starts the slider's one-shot rest timer: when `milliseconds` pass without another
  // start or a stop, the face calls the logic's tbAllPhotosRested(). A face that reports
  // no drag never has it started.
  virtual void StartSliderRestTimer(int /*milliseconds*/) {}
  virtual void StopSliderRestTimer() {}
  // A face that reports drags also calls the logic's tbAllPhotosReleased() when the user
  // lets go of the slider's handle.
};
