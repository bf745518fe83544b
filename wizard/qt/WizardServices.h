#pragma once
// Everything the main window asks of the world outside it: the drive list, the user's
// documents folder, message boxes, the folder and file dialogs and the web browser.
// The program passes the platform's own; the tests pass fakes that answer at once.

#include <functional>
#include <memory>
#include <string>

#include "wizard/WizardSystem.h"

class QString;
class QWidget;

// The system's services of the logic, and the Qt window's dialogs and browser.
struct TWizardServices : TWizardSystem {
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
};

// The platform's dialogs, documents folder and browser. `ListDrives` is left to the
// caller, who knows which drive list to use.
TWizardServices PlatformWizardServices();
