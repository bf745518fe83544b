// The main window's folder choice, default destination and help page.

#include <QLineEdit>
#include <QTextBrowser>
#include <QUrl>

#include <exception>
#include <filesystem>

#include "rawdisk/DiruruzuzError.h"
#include "ui_frmMain.h"
#include "wizard/NativeText.h"
#include "wizard/frmMainWindow.h"

const char* const kBundledHelpPage = "qrc:/help/diruruzuz-help.html";

std::string TfrmMain::GetMyDocuments() const {
  const std::string folder = Services.DocumentsFolder();
  if (folder.empty()) throw EDiruruzuzError("Could not find MyDocuments folder location.");
  return folder;
}

// Many systems have no documents folder: a destination that does not exist would only
// have "Start Scan" refused before any card is chosen.
std::string TfrmMain::DefaultDestination() const {
  const std::string documents = GetMyDocuments();
  std::error_code unknown;
  if (std::filesystem::is_directory(documents, unknown)) return documents;
  const std::string home = Services.HomeFolder ? Services.HomeFolder() : std::string();
  return home.empty() ? documents : home;
}

void TfrmMain::btnBrowseClick(QObject*) {
  const std::string folder =
      Services.BrowseForFolder("Select Recovered Files Location", "", /*allowNewFolder=*/true);
  // Cancelled, or a choice outside the file system: the field keeps its text.
  if (!folder.empty()) ui->txtOutputFolder->setText(FromNative(folder));
}

// The installed copy in the user's browser; the copy inside the program, in a window of
// its own, when there is no installed copy or no browser takes it.
void TfrmMain::DiruruzuzHelp1Click(QObject*) {
  const std::string installed = Services.InstalledHelpPage ? Services.InstalledHelpPage() : "";
  if (!installed.empty()) {
    try {
      Services.OpenWebAddress(QUrl::fromLocalFile(FromNative(installed)).toString().toStdString());
      return;
    } catch (const std::exception&) {
      // No browser could be started: the page is shown here instead.
    }
  }
  ShowHelpWindow();
}

void TfrmMain::ShowHelpWindow() {
  if (HelpWindow == nullptr) {
    HelpWindow = new QTextBrowser(this);
    HelpWindow->setObjectName(QStringLiteral("HelpWindow"));
    HelpWindow->setWindowFlags(Qt::Window);
    HelpWindow->setWindowTitle(QStringLiteral("Diruruzuz Help"));
    HelpWindow->setOpenExternalLinks(true);
    HelpWindow->setSource(QUrl(QString::fromLatin1(kBundledHelpPage)));
    HelpWindow->resize(640, 600);
  }
  HelpWindow->show();
  HelpWindow->raise();
  HelpWindow->activateWindow();
}
