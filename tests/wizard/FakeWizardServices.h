#pragma once
// A world for the window under test: drives, folders, dialogs and a browser that answer
// at once with what the test put in, and remember what the window asked of them.

#include <QString>

#include <functional>
#include <memory>

#include <optional>
#include <string>
#include <vector>

#include "wizard/qt/WizardServices.h"

struct TShownErrorBox {
  QString Caption;
  QString Text;
};

struct TFolderDialogRequest {
  std::string Title;
  std::string InitialFolder;
  bool AllowNewFolder = false;
};

class TFakeWizardServices {
 public:
  // What the world answers.
  TDriveEntries Drives;
  std::optional<std::string> DriveListError;  // when set, listing the drives raises it
  std::string DocumentsFolder = "/home/tester/Documents";
  std::string HomeFolder = "/home/tester";
  std::string InstalledHelpPage;   // empty: the help page is not installed
  std::string FolderDialogAnswer;  // empty: the user cancels
  std::string DiskImageAnswer;     // empty: the user cancels
  std::optional<std::string> BrowserError;
  // The volume a scan reads; when empty, the drive root's own (a card image).
  std::function<std::unique_ptr<TVolumeAccess>(const std::string& driveRoot)> OpenVolume;
  // The folders opened in the file manager.
  std::vector<std::string> OpenedFolders;
  TVolumeOpener VolumeOpener;  // empty: the system offers no way to ask for access

  // What the window asked.
  std::vector<TShownErrorBox> ErrorBoxes;
  std::vector<TShownErrorBox> AboutBoxes;  // caption and text, as the error boxes
  std::vector<TFolderDialogRequest> FolderDialogs;
  int DiskImageDialogs = 0;
  std::vector<std::string> OpenedAddresses;

  // Services that answer from this object, which must outlive the window.
  TWizardServices Services();
};
