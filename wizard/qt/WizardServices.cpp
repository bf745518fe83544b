#include "wizard/qt/WizardServices.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QString>
#include <QUrl>

#include "rawdisk/DiruruzuzError.h"
#include "wizard/BrowseForFolderU.h"
#include "wizard/qt/NativeText.h"

namespace {

std::string DocumentsLocation() {
  // Only asks where the folder is; nothing is created.
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return ToNative(QDir::toNativeSeparators(folder));
}

std::string HomeLocation() {
  return ToNative(QDir::toNativeSeparators(QDir::homePath()));
}

// Installed beside the program's data (share/diruruzuz), found from where the program runs
// first, so that an installation under any prefix finds its own copy.
std::string InstalledHelpPageLocation() {
  const QString name = QStringLiteral("diruruzuz/diruruzuz-help.html");
  const QString besideProgram =
      QCoreApplication::applicationDirPath() + QStringLiteral("/../share/") + name;
  if (QFileInfo::exists(besideProgram)) {
    return ToNative(QDir::toNativeSeparators(QFileInfo(besideProgram).canonicalFilePath()));
  }
  return ToNative(
      QDir::toNativeSeparators(QStandardPaths::locate(QStandardPaths::GenericDataLocation, name)));
}

void ShowErrorMessageBox(QWidget* owner, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner);
  box.exec();
}

void ShowAboutMessageBox(QWidget* owner, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);  // a folder's name is no markup
  box.setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
  box.exec();
}

// Block devices are system files, which the dialog hides unless asked: a card's device, or
// an image of a card attached as a loop device, can be picked in /dev or typed by name.
std::string ChooseDiskImageFile(QWidget* owner) {
  QFileDialog dialog(owner, QStringLiteral("Open Disk Image"), QString(),
                     QStringLiteral("Disk images (*.img *.dd *.raw *.bin *.ima);;All files (*)"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFilter(dialog.filter() | QDir::System);
  dialog.setSidebarUrls(dialog.sidebarUrls() << QUrl::fromLocalFile(QStringLiteral("/dev")));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return ToNative(QDir::toNativeSeparators(dialog.selectedFiles().first()));
}

void OpenInWebBrowser(const std::string& address) {
  // Qt tells only whether a browser took the address, not why none did.
  if (!QDesktopServices::openUrl(QUrl(QString::fromStdString(address)))) {
    throw EDiruruzuzError("No web browser could be started to open " + address +
                          ": none is set up on this system");
  }
}

// The desktop's file manager, as the desktop chooses it.
void OpenInFileManager(const std::string& folder) {
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(FromNative(folder)))) {
    throw EDiruruzuzError("No file manager could be started to open " + folder +
                          ": none is set up on this system. The photos are there all the same");
  }
}

}  // namespace

TWizardServices PlatformWizardServices() {
  TWizardServices services;
  services.DocumentsFolder = DocumentsLocation;
  services.HomeFolder = HomeLocation;
  services.InstalledHelpPage = InstalledHelpPageLocation;
  services.ShowErrorMessage = ShowErrorMessageBox;
  services.ShowAboutMessage = ShowAboutMessageBox;
  services.BrowseForFolder = BrowseForFolder;
  services.ChooseDiskImage = ChooseDiskImageFile;
  services.OpenWebAddress = OpenInWebBrowser;
  services.OpenFolder = OpenInFileManager;
  services.OpenForBackup = PlatformVolumeOpener();
  return services;
}
