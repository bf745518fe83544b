#include "wizard/AboutBox.h"

#include <QAction>
#include <QMenu>

#include <string>

#include "scanner/TempFolder.h"
#include "wizard/NativeText.h"

namespace {

// Set by the build: the project's version, and the licence's title when the source tree
// carries a licence file (empty otherwise).
constexpr const char* kVersion = DIRURUZUZ_VERSION;
constexpr const char* kLicence = DIRURUZUZ_LICENCE;

QString TempFolderLine() {
  try {
    return QStringLiteral("Photos a scan finds are kept as temporary files in:\n%1")
        .arg(FromNative(GetUserTempFolder()));
  } catch (const ETempFolderUnsafe& refusal) {
    return QStringLiteral("Photos a scan finds cannot be kept as temporary files: %1")
        .arg(FromNative(refusal.what()));
  }
}

}  // namespace

QString AboutCaption() {
  return QStringLiteral("About Diruruzuz");
}

QString AboutText() {
  QString text = QStringLiteral("Diruruzuz %1\n\n").arg(QString::fromLatin1(kVersion));
  text += QStringLiteral(
      "Recovers deleted JPEG photos from memory cards. It never writes to the card.\n\n");
  if (*kLicence != '\0') {
    text += QStringLiteral("Licence: %1\n\n").arg(QString::fromUtf8(kLicence));
  }
  text += TempFolderLine();
  return text;
}

void AddAboutItem(QMenu& helpMenu, QWidget& owner, const TWizardServices& services) {
  helpMenu.addSeparator();
  QAction* item = helpMenu.addAction(QStringLiteral("About Diruruzuz..."));
  item->setObjectName(QStringLiteral("About1"));
  item->setMenuRole(QAction::AboutRole);
  QObject::connect(item, &QAction::triggered, &owner, [&owner, &services] {
    services.ShowAboutMessage(&owner, AboutCaption(), AboutText());
  });
}
