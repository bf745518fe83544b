#pragma once
// The wizard's one window: four pages without tabs (select drive, scan in progress, show
// photos, save photos), its menu, and the state its handlers share between user actions.

#include <QIcon>
#include <QMainWindow>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "picture/JPEGImage.h"
#include "picture/ThumbnailPages.h"
#include "rawdisk/GetRemovableDrives.h"
#include "scanner/RecoveredFiles.h"
#include "wizard/WidgetHosts.h"
#include "wizard/WizardServices.h"

class QCheckBox;
class QCloseEvent;
class QLabel;
class QTextBrowser;
class QTimer;
class TScanHardDisk;
namespace Ui {
class frmMain;
}

// The application's title: task bar and the caption of the application's error box.
extern const char* const kApplicationTitle;
// The help page bundled in the program, shown in a window of its own when no browser can
// show the installed copy.
extern const char* const kBundledHelpPage;

class TfrmMain : public QMainWindow {
  Q_OBJECT

 public:
  // Runs FormCreate before it returns: the window is ready to show.
  explicit TfrmMain(TWizardServices services, QWidget* parent = nullptr);
  ~TfrmMain() override;

  // Window state. The window owns it until the program ends; a scan replaces, and never
  // clears, what the last scan left.
  TDriveArray DriveList;               // the drive roots; item k of cbDriveBox shows entry k
  std::vector<TJPEGImage> Thumbnails;  // one picture per find, by find index
  size_t LastPage = 0;                 // the slider position of the page last shown by a move
  TRecoveredFiles RecoveredFiles;      // the last scan's finds with their ticks
  // Keeps other programs from scanning into the temporary files of RecoveredFiles.
  std::shared_ptr<class TTempFolderLock> RecoveredFilesLock;
  // The scanned card, opened again when the temporary folder could not keep every find
  // whole: those finds are read from it for their thumbnails and their recovery.
  std::shared_ptr<class TCardReader> ScannedCard;

  // The user's documents folder; raises when the system cannot tell it.
  std::string GetMyDocuments() const;
  // The first destination offered: the documents folder when it exists, else the home folder.
  std::string DefaultDestination() const;

  // One find's temporary file as a picture: its header only, or the error picture when
  // it holds no JPEG or cannot be read.
  TJPEGImage LoadThumbnail(const std::string& FileName) const;
  // The same for a find that its temporary file may not hold whole: read from ScannedCard.
  TJPEGImage LoadThumbnail(const TRecoveredFile& find) const;
  // Shows the page of thumbnails that begins at find index `Start`, a multiple of
  // kPhotosPerPage.
  void ShowPage(size_t Start);
  // The thumbnails of the photo page, decoded a page ahead of the page on show.
  TThumbnailPages& ThumbnailPages() { return *Pages; }
  // Writes every ticked find into the destination folder.
  void RecoverSelected();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Clicks, double clicks and the wheel over the thumbnails.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Event handlers, named after control and event. The sender is not used.
  void FormCreate(QObject* Sender);
  void FormClose(QObject* Sender);
  void Exit1Click(QObject* Sender);
  void OpenDiskImage1Click(QObject* Sender);
  void DiruruzuzHelp1Click(QObject* Sender);
  void btnRefreshClick(QObject* Sender);
  void btnBrowseClick(QObject* Sender);
  void btnScanClick(QObject* Sender);
  void btnStopClick(QObject* Sender);
  void tbAllPhotosChange(QObject* Sender);
  void cbFile1Click(QObject* Sender);
  void cbfile2Click(QObject* Sender);
  void cbfile3Click(QObject* Sender);
  void cbfile4Click(QObject* Sender);
  void cbfile5Click(QObject* Sender);
  void cbfile6Click(QObject* Sender);
  void cbfile7Click(QObject* Sender);
  void cbfile8Click(QObject* Sender);
  void btnSelectAllClick(QObject* Sender);
  void btnDeselectClick(QObject* Sender);
  void btnRecoverClick(QObject* Sender);
  void btnRestartClick(QObject* Sender);
  void btnMainMenuClick(QObject* Sender);

  using THandler = void (TfrmMain::*)(QObject* Sender);

  void SetUpWindow();
  void ConnectHandlers();
  template <typename TSender, typename TSignal>
  void Connect(TSender* sender, TSignal signal, THandler handler);
  // Runs a handler through the application's error box.
  void Run(THandler handler, QObject* sender);
  void ShowApplicationError(const std::string& text);
  // Adds one item per drive, keeping DriveList in step, and leaves no item selected.
  void AddDriveItems(const TDriveEntries& drives, bool withIcons);
  // Typing over a chosen drive's caption unchooses it, so a scan never reads a drive
  // that the box no longer shows.
  void ForgetDriveChoiceWhenRetyped(const QString& typed);

  // The scan launch's checks and its "Error" dialogs.
  bool CheckScanChoices();
  void ShowErrorDialog(const QString& message);
  std::unique_ptr<class TScanHardDisk> CreateScanner(const std::string& driveRoot);
  // Tells the user when the finds are not kept in the usual temporary folder, which lies on
  // the drive being scanned.
  void TellTempFolderReplaced(const class TScanHardDisk& scanner);
  void OpenScannedCardFor(const TRecoveredFiles& found, const std::string& driveRoot);
  std::unique_ptr<class TScanHardDisk> CreateScannerThroughTheSystem(const std::string& driveRoot,
                                                                     const std::string& denied);
  // Runs the scan with the progress page on show; false when the window was closed meanwhile.
  bool RunScan(TScanHardDisk& scanner, TRecoveredFiles& found);
  void TakeScanResults(TRecoveredFiles found);
  // Refuses, with its "Error" dialog, a destination that cannot be written or lies on `drive`.
  bool CheckDestination(const std::string& destination, const std::string& drive);
  bool RefusedOnDrive(const std::string& destination, const std::string& drive);

  // The recovery.
  bool CheckSomethingTicked();
  // After a failed recovery: the user may pick another folder for the same ticked photos.
  void OfferAnotherDestination();

  // The help page in a window of the program's own.
  void ShowHelpWindow();

  // The photo browser.
  size_t PageStart() const;
  // Sets the check boxes of the page that begins at `Start` from the finds' ticks.
  void ShowTicks(size_t Start);
  void SlotClicked(int slot);
  void SetEveryTick(bool selected);
  // "393 photos, page 3 of 50" under the thumbnails.
  void ShowPhotoCount();
  void TurnPage(int pages);
  // The photo of a slot, larger, in a window of its own.
  void ShowLargerView(int slot);
  // Thumbnails decoded a page ahead, delivered to this thread as they are finished.
  void SetUpPhotoBrowser();
  // Fills the empty images of the page on show with what is ready of it.
  void ShowThumbnails(const TPageThumbnails& thumbnails);
  // The slider has rested during a drag, or been let go: the page on show is decoded.
  void DecodePageOnShow(bool wait);

  std::unique_ptr<Ui::frmMain> ui;
  TWizardServices Services;
  std::array<QCheckBox*, 8> SlotCheckBoxes{};
  std::array<QLabel*, 8> SlotImages{};
  TQtScanProgress ScanProgress;
  TQtFoundFilesList FoundFiles;
  TQtProgressBar RecoverProgress;
  TQtRecoveringList Recovering;
  TQtMessagePump Pump;
  std::vector<QIcon> ilIcons;  // index 0: the removable-drive icon of the drive box
  TDriveArray DiskImages;      // images opened with File, kept in the drive box by "Refresh"
  bool Scanning = false;       // from opening the card to the scan's end
  TScanHardDisk* RunningScan = nullptr;  // while "Start Scan" runs one
  bool Closing = false;                  // the window was closed during a scan
  std::string ScannedDrive;              // the drive root of the last scan
  int WheelTurned = 0;  // wheel steps over the thumbnails not yet turned into pages
  QTextBrowser* HelpWindow = nullptr;
  QTimer* DragRest = nullptr;  // runs while the slider is dragged and has not rested
  // Last, so that its workers stop before anything they report to goes.
  std::unique_ptr<TThumbnailPages> Pages;
};
