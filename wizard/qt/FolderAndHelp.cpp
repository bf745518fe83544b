// The Qt window's message boxes, folder and file dialogs and help page.

#include <QMessageBox>
#include <QTextBrowser>
#include <QUrl>

#include "wizard/qt/NativeText.h"
#include "wizard/qt/frmMainWindow.h"

// The help page compiled into the program's resources, opened through Qt's qrc: scheme by
// ShowHelpWindow.
const char* const kBundledHelpPage = "qrc:/help/diruruzuz-help.html";

void TfrmMain::ShowMessage(TMessageKind kind, const std::string& caption,
                           const std::string& text) {
  // Every kind but Error goes to the About box.
  if (kind == TMessageKind::Error) {
    Services.ShowErrorMessage(this, FromNative(caption), FromNative(text));
  } else {
    Services.ShowAboutMessage(this, FromNative(caption), FromNative(text));
  }
}

bool TfrmMain::AskQuestion(const std::string& caption, const std::string& text) {
  // Anything but Yes, a dismissed box included, reads as false.
  return QMessageBox::question(this, FromNative(caption), FromNative(text)) == QMessageBox::Yes;
}

std::string TfrmMain::ChooseFolder(const std::string& title, const std::string& initialFolder,
                                   bool allowNewFolder) {
  return Services.BrowseForFolder(title, initialFolder, allowNewFolder);
}

std::string TfrmMain::ChooseDiskImage() {
  return Services.ChooseDiskImage(this);
}

void TfrmMain::OpenHelpPage(const std::string& path) {
  // The local path becomes a file: address so the browser service can open it; that service raises
  // when no browser takes it.
  Services.OpenWebAddress(QUrl::fromLocalFile(FromNative(path)).toString().toStdString());
}

void TfrmMain::ShowHelpWindow() {
  // Built once, on the first call, as the window's child; Qt::Window still gives it a frame of its
  // own.
  if (HelpWindow == nullptr) {
    HelpWindow = new QTextBrowser(this);
    HelpWindow->setObjectName(QStringLiteral("HelpWindow"));
    HelpWindow->setWindowFlags(Qt::Window);
    HelpWindow->setWindowTitle(QStringLiteral("Diruruzuz Help"));
    HelpWindow->setOpenExternalLinks(true);
    HelpWindow->setSource(QUrl(QString::fromLatin1(kBundledHelpPage)));
    HelpWindow->resize(640, 600);
  }
  // A hidden or buried help window comes to the front and takes the focus.
  HelpWindow->show();
  HelpWindow->raise();
  HelpWindow->activateWindow();
}
