#pragma once
// The wizard's logic, free of any toolkit: what the main window decides (the page flow, the
// drive box, the scan launch's checks and the scan, the photo pages and their ticks, the
// recovery and its rows, the error box, the menu commands). It drives its window through a
// face (WizardFace.h); a face hands each user action to the handler of the same name.
//
// Every handler runs through the application's error box: an error that escapes it is
// shown, with a full stop added where the message lacks one, the rest of the handler is
// skipped, and the program carries on.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "picture/JPEGImage.h"
#include "picture/ThumbnailPages.h"
#include "rawdisk/GetRemovableDrives.h"
#include "scanner/RecoveredFiles.h"
#include "wizard/WizardFace.h"
#include "wizard/WizardSystem.h"

class TCardReader;
class TScanHardDisk;
struct TScanSettings;
class TTempFolderLock;
class TFaceScanProgress;
class TFaceFoundFilesList;
class TFaceProgressBar;
class TFaceRecoveringList;
class TFaceMessagePump;
class TWindowRelay;
class TRelayedProgressBar;
class TRelayedFoundFilesList;
class TRelayedRecoveringList;

// The application's title: task bar and the caption of the application's error box.
extern const char* const kApplicationTitle;
// The window's caption: the product name and its version.
extern const char* const kWindowCaption;

class TWizardLogic {
 public:
  TWizardLogic(TWizardFace& face, TWizardSystem system);
  ~TWizardLogic();
  TWizardLogic(const TWizardLogic&) = delete;
  TWizardLogic& operator=(const TWizardLogic&) = delete;

  // The state the handlers share between user actions. A scan replaces, and never clears,
  // what the last scan left.
  TDriveArray DriveList;               // the drive roots; item k of cbDriveBox shows entry k
  std::vector<TJPEGImage> Thumbnails;  // one picture per find, by find index
  size_t LastPage = 0;                 // the slider position of the page last shown by a move
  TRecoveredFiles RecoveredFiles;      // the last scan's finds with their ticks
  // Keeps other programs from scanning into the temporary files of RecoveredFiles.
  std::shared_ptr<TTempFolderLock> RecoveredFilesLock;
  // The scanned card, opened again when the temporary folder could not keep every find
  // whole: those finds are read from it for their thumbnails and their recovery.
  std::shared_ptr<TCardReader> ScannedCard;
  // The card as the system opened it for the scan, when the user may not open it; after the
  // scan, ScannedCard reads it again through the same descriptor. Null when the scan opened
  // the card itself.
  std::shared_ptr<TVolumeAccess> CardOpenedBySystem;
  // How long the window's messages wait during long work; the tests make it 0, so that
  // their face is asked at every poll.
  std::chrono::milliseconds MessageInterval{16};

  // The handlers, named after control and event.
  void FormCreate();  // the window is made: destination, drive box
  void FormClose();   // the window closes: a running scan ends at once
  void Exit1Click();
  void OpenDiskImage1Click();
  void DiruruzuzHelp1Click();  // the Help menu item and F1
  void About1Click();          // Help, "About Diruruzuz..."
  void btnRefreshClick();
  void btnBrowseClick();
  void btnScanClick();
  void btnStopClick();
  void tbAllPhotosChange();
  void tbAllPhotosRested();    // a drag of the slider rested on a page (the face's timer)
  void tbAllPhotosReleased();  // the user let go of the slider's handle
  void cbFile1Click();
  void cbfile2Click();
  void cbfile3Click();
  void cbfile4Click();
  void cbfile5Click();
  void cbfile6Click();
  void cbfile7Click();
  void cbfile8Click();
  void btnSelectAllClick();
  void btnDeselectClick();
  void btnRecoverClick();
  void btnRestartClick();
  void btnMainMenuClick();
  void btnOpenFolderClick();  // the recovery page: the folder the photos went to
  // The user typed `typed` into the drive box's edit part.
  void cbDriveBoxEdited(const std::string& typed);
  // A double click on the thumbnail of slot 1 to 8: the photo, larger.
  void imgPreviewDblClick(int slot);
  // The mouse wheel over the thumbnails turned by `angle` (a notch is 120, away from the
  // user positive): pages back or forward.
  void gbShowPhotosWheel(int angle);

  // The user's documents folder; raises when the system cannot tell it.
  std::string GetMyDocuments() const;
  // The first destination offered: the documents folder when it exists, else the home folder.
  std::string DefaultDestination() const;
  // One find's temporary file as a picture: its header only, or the error picture when it
  // holds no JPEG or cannot be read.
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
  // True from opening the card for a scan to the scan's end.
  bool ScanRunning() const { return Scanning; }

 private:
  // Runs a handler's body through the application's error box.
  void Run(const std::function<void()>& body);
  void ShowApplicationError(const std::string& text);
  void ShowErrorDialog(const std::string& message);

  // The drive box.
  void AddDriveItems(const TDriveEntries& drives, bool withIcons);
  void ChooseImage(const std::string& image);  // listed if it is not, and chosen
  void TakeTypedDrive();

  // The scan launch.
  bool CheckScanChoices();
  bool CheckDestination(const std::string& destination, const std::string& drive);
  bool RefusedOnDrive(const std::string& destination, const std::string& drive);
  class TScanUnderWay;
  void RunBesideTheWindow(const std::function<void()>& work);
  std::unique_ptr<TScanHardDisk> OpenScanner(const std::string& driveRoot,
                                             TScanSettings settings);
  void RefuseCard(const std::string& message);
  std::unique_ptr<TScanHardDisk> CreateScanner(const std::string& driveRoot);
  std::unique_ptr<TScanHardDisk> CreateScannerThroughTheSystem(const std::string& driveRoot,
                                                               const std::string& denied);
  void TellTempFolderReplaced(const TScanHardDisk& scanner);
  void OpenScannedCardFor(const TRecoveredFiles& found, const std::string& driveRoot);
  bool RunScan(TScanHardDisk& scanner, TRecoveredFiles& found);
  void TakeScanResults(TRecoveredFiles found);

  // The recovery.
  bool CheckSomethingTicked();
  void OfferAnotherDestination();
  void TellRecoveryEnd(const std::string& folder, size_t ticked, size_t written,
                       size_t damaged, bool failed);

  // The photo browser.
  size_t PageStart() const;
  void ShowTicks(size_t Start);
  void SlotClicked(int slot);
  void SetEveryTick(bool selected);
  void ShowPhotoCount();
  void TurnPage(int pages);
  // Thumbnails decoded a page ahead, delivered to the window's thread as they are finished.
  void SetUpPhotoBrowser();
  // Fills the empty images of the page on show with what is ready of it.
  void ShowThumbnails(const TPageThumbnails& thumbnails);
  // The slider has rested during a drag, or been let go: the page on show is decoded.
  void DecodePageOnShow(bool wait);

  TWizardFace& Face;
  TWizardSystem System;
  std::unique_ptr<TFaceScanProgress> ScanProgress;
  std::unique_ptr<TFaceFoundFilesList> FoundFiles;
  std::unique_ptr<TFaceProgressBar> RecoverProgress;
  std::unique_ptr<TFaceRecoveringList> Recovering;
  std::unique_ptr<TFaceMessagePump> Pump;
  // The scan and the recovery run through the relay, and tell the hosts above through it.
  std::unique_ptr<TWindowRelay> Relay;
  std::unique_ptr<TRelayedProgressBar> RelayedScanProgress;
  std::unique_ptr<TRelayedFoundFilesList> RelayedFoundFiles;
  std::unique_ptr<TRelayedProgressBar> RelayedRecoverProgress;
  std::unique_ptr<TRelayedRecoveringList> RelayedRecovering;
  std::vector<std::string> DriveCaptions;  // the drive box's items, in DriveList's order
  TDriveArray DiskImages;  // images opened with File, kept in the drive box by "Refresh"
  bool Scanning = false;   // from opening the card to the scan's end
  TScanHardDisk* RunningScan = nullptr;  // while "Start Scan" runs one
  bool Closing = false;                  // the window was closed during a scan
  bool StopAsked = false;                // "Stop" was pressed during this scan
  std::string ScannedDrive;              // the drive root of the last scan
  std::string StoppedEarly;              // how far a scan stopped with "Stop" got, or empty
  std::string RecoveredFolder;           // where the last recovery wrote its photos
  int WheelTurned = 0;  // wheel steps over the thumbnails not yet turned into pages
  size_t SlotsShown = 0;                // slots of the page on show that hold a find
  std::array<bool, 8> SlotPictured{};   // slots of the page on show whose picture is shown
  // Last, so that its workers stop before anything they report to goes.
  std::unique_ptr<TThumbnailPages> Pages;
};
