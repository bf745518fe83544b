#pragma once
// The wizard's one window made with Qt: a face over the wizard's logic (WizardLogic.h). Four
// pages without tabs (select drive, scan in progress, show photos, save photos) and the menu,
// from the form frmMain.ui; every user action goes to the logic's handler of the same name,
// and the logic tells the window what to show.

#include <QIcon>
#include <QMainWindow>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "wizard/WizardFace.h"
#include "wizard/WizardLogic.h"
#include "wizard/qt/WizardServices.h"

class QCheckBox;
class QCloseEvent;
class QLabel;
class QProgressBar;
class QTableWidget;
class QTextBrowser;
class QTimer;
class TDoubleClickGuard;
class TInputGate;
namespace Ui {
class frmMain;
}

// The help page bundled in the program, shown in a window of its own when no browser can
// show the installed copy.
extern const char* const kBundledHelpPage;

class TfrmMain : public QMainWindow, public TWizardFace {
  Q_OBJECT

 public:
  // Runs FormCreate before it returns: the window is ready to show.
  explicit TfrmMain(TWizardServices services, QWidget* parent = nullptr);
  ~TfrmMain() override;

 private:
  std::unique_ptr<Ui::frmMain> ui;
  TWizardServices Services;

 public:
  TWizardLogic Logic;
  // The logic's state, as the window's own.
  TDriveArray& DriveList = Logic.DriveList;
  std::vector<TJPEGImage>& Thumbnails = Logic.Thumbnails;
  size_t& LastPage = Logic.LastPage;
  TRecoveredFiles& RecoveredFiles = Logic.RecoveredFiles;
  std::shared_ptr<TTempFolderLock>& RecoveredFilesLock = Logic.RecoveredFilesLock;
  std::shared_ptr<TCardReader>& ScannedCard = Logic.ScannedCard;
  TThumbnailPages& ThumbnailPages() { return Logic.ThumbnailPages(); }

  // The face.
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
  void HideSlot(int slot) override;
  void MarkSlot(int slot, const std::string& note) override;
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
  bool SliderDragging() const override;
  void StartSliderRestTimer(int milliseconds) override;
  void StopSliderRestTimer() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Clicks, double clicks and the wheel over the thumbnails.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using THandler = void (TWizardLogic::*)();

  void SetUpWindow();
  void SetUpSlotMarks();
  void ConnectHandlers();
  template <typename TSender, typename TSignal>
  void Connect(TSender* sender, TSignal signal, THandler handler);
  QWidget* Control(TWizardControl control) const;
  QTableWidget* List(TWizardList list) const;
  QProgressBar* Bar(TWizardProgressBar bar) const;
  QWidget* PageWidget(TWizardPage page) const;
  // Typing into the drive box: the logic decides; the cursor stays where the user typed.
  void DriveBoxEdited(const QString& typed);

  std::array<QCheckBox*, 8> SlotCheckBoxes{};
  std::array<QLabel*, 8> SlotImages{};
  std::array<QLabel*, 8> SlotMarks{};  // over each image's corner: a damaged or pieced photo
  std::vector<QIcon> ilIcons;  // index 0: the removable-drive icon of the drive box
  std::unique_ptr<TInputGate> Gate;  // while long work holds the user's input
  std::unique_ptr<TDoubleClickGuard> ClickGuard;
  QTextBrowser* HelpWindow = nullptr;
  QTimer* SliderRest = nullptr;  // runs while the slider is dragged and has not rested
};
