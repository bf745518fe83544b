// The main window's folder choice, documents-folder default and help link.

#include <QLineEdit>

#include "rawdisk/DiruruzuzError.h"
#include "ui_frmMain.h"
#include "wizard/NativeText.h"
#include "wizard/frmMainWindow.h"

// The maker's site is ours to choose; the path of the help page is fixed.
const char* const kHelpPageAddress = "https://www.diruruzuz.example/diruruzuz/help.php";

std::string TfrmMain::GetMyDocuments() const {
  const std::string folder = Services.DocumentsFolder();
  if (folder.empty()) throw EDiruruzuzError("Could not find MyDocuments folder location.");
  return folder;
}

void TfrmMain::btnBrowseClick(QObject*) {
  const std::string folder =
      Services.BrowseForFolder("Select Recovered Files Location", "", /*allowNewFolder=*/true);
  // Cancelled, or a choice outside the file system: the field keeps its text.
  if (!folder.empty()) ui->txtOutputFolder->setText(FromNative(folder));
}

void TfrmMain::DiruruzuzHelp1Click(QObject*) { Services.OpenWebAddress(kHelpPageAddress); }
