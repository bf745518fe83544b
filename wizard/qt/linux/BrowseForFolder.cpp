// The folder dialog on platforms without the Windows shell: Qt's own directory dialog.

#include "wizard/BrowseForFolderU.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

#include "wizard/qt/NativeText.h"

std::string BrowseForFolder(const std::string& Title, const std::string& InitialFolder,
                            bool AllowNewFolder) {
  QFileDialog dialog(QApplication::activeWindow(), FromNative(Title), FromNative(InitialFolder));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  // A read-only dialog offers no button for making a new folder.
  dialog.setOption(QFileDialog::ReadOnly, !AllowNewFolder);
  if (!InitialFolder.empty()) dialog.selectFile(FromNative(InitialFolder));
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return {};
  return ToNative(QDir::toNativeSeparators(chosen.first()));
}
