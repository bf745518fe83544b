#include "wizard/windows/WinFace.h"

#include <algorithm>
#include <array>

#include "rawdisk/DiruruzuzError.h"
#include "wizard/WizardLogic.h"

using namespace Win32Gui;
using WinFaceLayout::TPage;

namespace {

// The logic names the controls as the window does.
const char* NameOf(TWizardControl control) {
  switch (control) {
    case TWizardControl::cbDriveBox: return "cbDriveBox";
    case TWizardControl::txtOutputFolder: return "txtOutputFolder";
    case TWizardControl::btnRefresh: return "btnRefresh";
    case TWizardControl::btnBrowse: return "btnBrowse";
    case TWizardControl::btnScan: return "btnScan";
    case TWizardControl::btnStop: return "btnStop";
    case TWizardControl::lblScanStatus: return "lblScanStatus";
    case TWizardControl::tbAllPhotos: return "tbAllPhotos";
    case TWizardControl::lblPhotoCount: return "lblPhotoCount";
    case TWizardControl::btnSelectAll: return "btnSelectAll";
    case TWizardControl::btnDeselect: return "btnDeselect";
    case TWizardControl::btnRestart: return "btnRestart";
    case TWizardControl::btnRecover: return "btnRecover";
    case TWizardControl::btnMainMenu: return "btnMainMenu";
    case TWizardControl::gbRecovering: return "gbRecovering";
    case TWizardControl::lblRecoverSummary: return "lblRecoverSummary";
    case TWizardControl::btnOpenFolder: return "btnOpenFolder";
  }
  throw std::logic_error("unknown control");
}

const char* NameOf(TWizardList list) {
  return list == TWizardList::lvFoundFiles ? "lvFoundFiles" : "lvRecovering";
}

const char* NameOf(TWizardProgressBar bar) {
  return bar == TWizardProgressBar::pbProgress ? "pbProgress" : "pbRecoverProgress";
}

int IdOf(const char* name) { return WinFaceLayout::Find(name)->Id; }

// The pages of the layout are the logic's pages, in the same order.
TPage PageOf(TWizardPage page) { return static_cast<TPage>(static_cast<int>(page)); }

// The slot (1 to 8) whose image has the control id `id`; 0 for none.
int SlotOfImage(int id) {
  for (int slot = 1; slot <= WinFaceLayout::kSlotCount; ++slot)
    if (IdOf(WinFaceLayout::SlotImageName(slot)) == id) return slot;
  return 0;
}

// The timer that tells when a drag of the slider rests on a page.
constexpr std::uintptr_t kSliderRestTimer = 1;

// The larger view keeps clear of the desktop's edges and of the window's frame.
constexpr int kLargerViewMargin = 80;

}  // namespace

TWinFace::TWinFace(TWin32Gui& gui, TBrowseForFolder browseForFolder)
    : Gui(gui), BrowseForFolder(std::move(browseForFolder)), Window(gui) {}

void TWinFace::Create(TWizardLogic& logic) {
  Logic = &logic;
  Window.Create({[this](int id, uint32_t notification) { Command(id, notification); },
                 [this](uint32_t how) { SliderMoved(how); },
                 [this] { return CloseRequested(); }, [this] { RunPostedWork(); },
                 [this](int angle) {
                   // Over the photo page the wheel turns its pages.
                   if (Window.ActivePage() == TPage::ShowPhotos && InputOpenTo(IdOf("tbAllPhotos")))
                     Dispatch([this, angle] { Logic->gbShowPhotosWheel(angle); });
                 },
                 [this](std::uintptr_t id) {
                   if (id == kSliderRestTimer) Dispatch([this] { Logic->tbAllPhotosRested(); });
                 }});
}

// Each handler of the logic runs to its end; a close asked for meanwhile (from the pump
// of a scan or a recovery) destroys the window only then.
void TWinFace::Dispatch(const std::function<void()>& handler) {
  ++Running;
  try {
    handler();
  } catch (...) {
    --Running;
    throw;
  }
  --Running;
  if (Running == 0 && CloseWhenIdle) {
    CloseWhenIdle = false;
    Gui.DestroyWindow(Window.Window());
  }
}

bool TWinFace::InputOpenTo(int id) const {
  return !Holding || OpenWhileHolding.count(id) != 0;
}

void TWinFace::Command(int id, uint32_t notification) {
  TWizardLogic& logic = *Logic;
  // The menu and its shortcuts answer at any time.
  if (id == WinFaceLayout::kIdOpenDiskImage) return Dispatch([&] { logic.OpenDiskImage1Click(); });
  if (id == WinFaceLayout::kIdExit) return Dispatch([&] { logic.Exit1Click(); });
  if (id == WinFaceLayout::kIdHelp) return Dispatch([&] { logic.DiruruzuzHelp1Click(); });
  if (id == WinFaceLayout::kIdAbout) return Dispatch([&] { logic.About1Click(); });
  if (!InputOpenTo(id)) return;

  if (id == IdOf("cbDriveBox")) {
    if (notification == CbnEditChange)
      Dispatch([&] { logic.cbDriveBoxEdited(Window.Text("cbDriveBox")); });
    return;
  }
  // A click on a thumbnail ticks it like its check box. A double click is a click and then
  // the double click's own message: its second click puts the tick back as it was, and the
  // photo shows larger.
  if (const int slot = SlotOfImage(id); slot != 0) {
    if (notification == StnClicked || notification == StnDblClk) ClickSlotCheckBox(slot);
    if (notification == StnDblClk && Window.Visible(WinFaceLayout::SlotCheckBoxName(slot)))
      Dispatch([&] { logic.imgPreviewDblClick(slot); });
    return;
  }
  if (notification != BnClicked) return;
  using THandler = void (TWizardLogic::*)();
  static const std::array<std::pair<const char*, THandler>, 18> kButtons{{
      {"btnRefresh", &TWizardLogic::btnRefreshClick},
      {"btnBrowse", &TWizardLogic::btnBrowseClick},
      {"btnScan", &TWizardLogic::btnScanClick},
      {"btnStop", &TWizardLogic::btnStopClick},
      {"cbFile1", &TWizardLogic::cbFile1Click},
      {"cbfile2", &TWizardLogic::cbfile2Click},
      {"cbfile3", &TWizardLogic::cbfile3Click},
      {"cbfile4", &TWizardLogic::cbfile4Click},
      {"cbfile5", &TWizardLogic::cbfile5Click},
      {"cbfile6", &TWizardLogic::cbfile6Click},
      {"cbfile7", &TWizardLogic::cbfile7Click},
      {"cbfile8", &TWizardLogic::cbfile8Click},
      {"btnSelectAll", &TWizardLogic::btnSelectAllClick},
      {"btnDeselect", &TWizardLogic::btnDeselectClick},
      {"btnRecover", &TWizardLogic::btnRecoverClick},
      {"btnRestart", &TWizardLogic::btnRestartClick},
      {"btnMainMenu", &TWizardLogic::btnMainMenuClick},
      {"btnOpenFolder", &TWizardLogic::btnOpenFolderClick},
  }};
  for (const auto& [name, handler] : kButtons)
    if (IdOf(name) == id) return Dispatch([&] { (logic.*handler)(); });
}

// The logic learns of every close; one asked for while a handler runs (a scan ends at its
// next step) is carried out when that handler has returned.
bool TWinFace::CloseRequested() {
  Logic->FormClose();
  if (Running == 0) return true;
  CloseWhenIdle = true;
  Gui.ShowWindow(Window.Window(), SwHide);
  return false;
}

void TWinFace::ShowWizardPage(TWizardPage page) { Window.ShowPage(PageOf(page)); }

TWizardPage TWinFace::ActiveWizardPage() const {
  return static_cast<TWizardPage>(static_cast<int>(Window.ActivePage()));
}

void TWinFace::SetText(TWizardControl control, const std::string& text) {
  Window.SetText(NameOf(control), text);
}

std::string TWinFace::Text(TWizardControl control) const { return Window.Text(NameOf(control)); }

void TWinFace::SetEnabled(TWizardControl control, bool enabled) {
  Window.Enable(NameOf(control), enabled);
}

bool TWinFace::IsEnabled(TWizardControl control) const {
  return Window.Enabled(NameOf(control));
}

void TWinFace::ClearDriveItems() { Window.ClearDrives(Window.Text("cbDriveBox")); }

void TWinFace::AddDriveItem(const std::string& caption, bool withIcon) {
  Window.AddDrive(caption, withIcon);
}

void TWinFace::SelectDriveItem(int index) { Window.ChooseDrive(index); }

int TWinFace::SelectedDriveItem() const { return Window.ChosenDrive(); }

void TWinFace::SetSliderRange(int minimum, int maximum) { Window.SetSliderRange(minimum, maximum); }

void TWinFace::SetSliderPosition(int position) { Window.SetSliderPosition(position); }

int TWinFace::SliderPosition() const { return Window.SliderPosition(); }

int TWinFace::SliderMaximum() const { return Window.SliderMaximum(); }

void TWinFace::ShowSlot(int slot, const std::string& caption, bool ticked) {
  const char* checkBox = WinFaceLayout::SlotCheckBoxName(slot);
  Window.SetText(checkBox, caption);
  Window.SetChecked(checkBox, ticked);
  Window.SetVisible(checkBox, true);
}

void TWinFace::SetSlotPicture(int slot, const TDecodedPicture& picture) {
  Window.ShowPicture(slot, picture.Rgb, picture.Width, picture.Height, SlotMarked.at(slot));
}

// Told before the slot's picture comes, which then carries the mark.
void TWinFace::MarkSlot(int slot, const std::string& note) { SlotMarked.at(slot) = !note.empty(); }

void TWinFace::HideSlot(int slot) {
  Window.SetVisible(WinFaceLayout::SlotCheckBoxName(slot), false);
  Window.ShowPicture(slot, {}, 0, 0);
}

void TWinFace::SetSlotTick(int slot, bool ticked) {
  Window.SetChecked(WinFaceLayout::SlotCheckBoxName(slot), ticked);
}

bool TWinFace::SlotTicked(int slot) const {
  return Window.Checked(WinFaceLayout::SlotCheckBoxName(slot));
}

void TWinFace::ClearList(TWizardList list) { Window.ClearRows(NameOf(list)); }

void TWinFace::AddListRow(TWizardList list, const std::vector<std::string>& texts) {
  Window.AddRow(NameOf(list), texts);
}

void TWinFace::SetListRow(TWizardList list, size_t row, const std::vector<std::string>& texts) {
  Window.SetRow(NameOf(list), row, texts);
}

void TWinFace::ScrollToLastRow(TWizardList list) { Window.ScrollToLastRow(NameOf(list)); }

void TWinFace::SetProgressRange(TWizardProgressBar bar, int32_t minimum, int32_t maximum) {
  Window.SetProgressRange(NameOf(bar), minimum, maximum);
}

void TWinFace::SetProgressPosition(TWizardProgressBar bar, int32_t position) {
  Window.SetProgressPosition(NameOf(bar), position);
}

void TWinFace::ShowMessage(TMessageKind kind, const std::string& caption,
                           const std::string& text) {
  const uint32_t icon = kind == TMessageKind::Error ? MbIconError : MbIconInformation;
  Gui.MessageBoxA(Window.Window(), text, caption, MbOk | icon);
}

bool TWinFace::AskQuestion(const std::string& caption, const std::string& text) {
  return Gui.MessageBoxA(Window.Window(), text, caption, MbYesNo | MbIconQuestion) == IdYes;
}

std::string TWinFace::ChooseFolder(const std::string& title, const std::string& initialFolder,
                                   bool allowNewFolder) {
  return BrowseForFolder(title, initialFolder, allowNewFolder);
}

std::string TWinFace::ChooseDiskImage() {
  return Gui.GetOpenFileNameA(Window.Window(), "Open Disk Image");
}

// The shell opens the page in the user's browser; a result of 32 or less is its failure.
void TWinFace::OpenHelpPage(const std::string& path) {
  const std::intptr_t result = Gui.ShellExecuteOpen(path);
  if (result <= 32) throw EDiruruzuzError(Gui.SystemErrorMessage(static_cast<uint32_t>(result)));
}

// Windows has no page viewer to show the page inside the program: the user is told where
// the page lies instead.
void TWinFace::ShowHelpWindow() {
  ShowMessage(TMessageKind::Information, "Diruruzuz Help",
              "The help page could not be opened in a web browser. It is the file "
              "diruruzuz-help.html beside the program.");
}

TPictureRoom TWinFace::LargerViewRoom() const {
  const TRect desktop = Gui.WorkArea();
  return {std::max(1, desktop.Width - kLargerViewMargin),
          std::max(1, desktop.Height - kLargerViewMargin)};
}

// The picture comes at least as large as the room: it is made smaller to fit, its
// proportions kept, and never larger than it came.
void TWinFace::ShowLargerView(const std::string& caption, const TDecodedPicture& picture) {
  if (picture.Width <= 0 || picture.Height <= 0) return;
  const TPictureRoom room = LargerViewRoom();
  const double scale = std::min({1.0, static_cast<double>(room.Width) / picture.Width,
                                 static_cast<double>(room.Height) / picture.Height});
  const int width = std::max(1, static_cast<int>(picture.Width * scale));
  const int height = std::max(1, static_cast<int>(picture.Height * scale));
  Window.ShowPictureWindow(caption, picture.Rgb, picture.Width, picture.Height, width, height);
}

void TWinFace::LetPendingMessagesRun() { Gui.PumpWaitingMessages(); }

void TWinFace::HoldInput(const std::vector<TWizardControl>& open) {
  OpenWhileHolding.clear();
  for (TWizardControl control : open) OpenWhileHolding.insert(IdOf(NameOf(control)));
  Holding = true;
}

void TWinFace::ReleaseInput() {
  // What the user gave while the input was held is dropped, not carried out late.
  Gui.PumpWaitingMessages();
  Holding = false;
  OpenWhileHolding.clear();
}

void TWinFace::ClickSlotCheckBox(int slot) {
  const char* checkBox = WinFaceLayout::SlotCheckBoxName(slot);
  if (!Window.Visible(checkBox)) return;
  Window.SetChecked(checkBox, !Window.Checked(checkBox));
  Command(IdOf(checkBox), BnClicked);
}

// A drag is the handle's moves until the move's end; every other move (a key, a click
// beside the handle) is a page turn of its own.
void TWinFace::SliderMoved(uint32_t how) {
  if (how == TbEndTrack) {
    if (!Dragging) return;
    Dragging = false;
    return Dispatch([this] { Logic->tbAllPhotosReleased(); });
  }
  if (how == TbThumbTrack) Dragging = true;
  Dispatch([this] { Logic->tbAllPhotosChange(); });
}

void TWinFace::StartSliderRestTimer(int milliseconds) {
  Window.StartTimer(kSliderRestTimer, static_cast<uint32_t>(std::max(1, milliseconds)));
}

void TWinFace::StopSliderRestTimer() { Window.StopTimer(kSliderRestTimer); }

// One message per piece of work: each runs when the window's thread takes its message.
void TWinFace::PostToWindowThread(std::function<void()> work) {
  std::lock_guard<std::mutex> lock(PostedLock);
  Posted.push_back(std::move(work));
  // A window that is gone drops the work.
  if (!Window.PostWork()) Posted.pop_back();
}

void TWinFace::RunPostedWork() {
  std::function<void()> work;
  {
    std::lock_guard<std::mutex> lock(PostedLock);
    if (Posted.empty()) return;
    work = std::move(Posted.front());
    Posted.pop_front();
  }
  Dispatch(work);
}

// As the close box does.
void TWinFace::CloseWindow() {
  if (CloseRequested()) Gui.DestroyWindow(Window.Window());
}
