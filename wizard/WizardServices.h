#pragma once
// Everything the main window asks of the world outside it: the drive list, the user's
// documents folder, message boxes, the folder and file dialogs and the web browser.
// The program passes the platform's own; the tests pass fakes that answer at once.

#include <functional>
#include <memory>
#include <string>

#include "rawdisk/DestinationCheck.h"
#include "wizard/DriveEntries.h"
#include "wizard/VolumeOpener.h"

class QString;
class QWidget;
class TVolumeAccess;

struct TWizardServices {
  // The removable drives for the drive box; raises when they cannot be listed.
  std::function<TDriveEntries()> ListDrives;
  // The user's documents folder, or an empty text when the system cannot tell it.
  std::function<std::string()> DocumentsFolder;
  // The user's home folder, the destination offered when there is no documents folder.
  std::function<std::string()> HomeFolder;
  // The help page installed with the program, or empty when it is not installed.
  std::function<std::string()> InstalledHelpPage;
  // A modal message box over `owner` with the error icon, `text` and one OK button.
  std::function<void(QWidget* owner, const QString& caption, const QString& text)> ShowErrorMessage;
  // The "About" box over `owner`: the program's icon, `text` as plain text and one OK button.
  std::function<void(QWidget* owner, const QString& caption, const QString& text)> ShowAboutMessage;
  // The folder dialog (see BrowseForFolderU.h): the chosen folder, or empty.
  std::function<std::string(const std::string& title, const std::string& initialFolder,
                            bool allowNewFolder)>
      BrowseForFolder;
  // A file dialog for a disk image to scan: the chosen file, or empty on cancel.
  std::function<std::string(QWidget* owner)> ChooseDiskImage;
  // Opens a web address in the user's browser; raises with the reason when it cannot.
  std::function<void(const std::string& address)> OpenWebAddress;
  // Asks the system to open a drive the user lacks the rights to read; may be empty.
  TVolumeOpener OpenForBackup;
  // The system's tables of mounts and block devices, which tell where a drive is mounted.
  TSystemTables SystemTables;
  // The volume behind a drive root for a scan; when empty, the platform's read-only road.
  std::function<std::unique_ptr<TVolumeAccess>(const std::string& driveRoot)> OpenVolume;
};

// The platform's dialogs, documents folder and browser. `ListDrives` is left to the
// caller, who knows which drive list to use.
TWizardServices PlatformWizardServices();
