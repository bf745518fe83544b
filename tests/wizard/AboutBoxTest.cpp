// Drives the real wizard window's Help menu to its "About Diruruzuz" item: the box it shows
// names the version, the licence and the folder where finds are kept.

#include <unistd.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include "FakeWizardServices.h"
#include "wizard/qt/frmMainWindow.h"

class TAboutBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void HelpMenuItemShowsVersionAndTempFolder();
  void RefusedTempFolderIsNamedWithTheReason();
};

namespace {

// The item as the user finds it: among the Help menu's own items.
QAction* AboutItem(TfrmMain& window) {
  auto* helpMenu = window.findChild<QMenu*>(QStringLiteral("Help1"));
  if (helpMenu == nullptr) return nullptr;
  for (QAction* item : helpMenu->actions()) {
    if (item->objectName() == QStringLiteral("About1")) return item;
  }
  return nullptr;
}

}  // namespace

void TAboutBoxTest::HelpMenuItemShowsVersionAndTempFolder() {
  QTemporaryDir systemTemp;
  qputenv("TMPDIR", systemTemp.path().toLocal8Bit());
  TFakeWizardServices world;
  TfrmMain window(world.Services());
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));

  QAction* about = AboutItem(window);
  QVERIFY(about != nullptr);
  QCOMPARE(about->text(), QString("About Diruruzuz..."));
  about->trigger();

  QCOMPARE(world.AboutBoxes.size(), size_t(1));
  QCOMPARE(world.AboutBoxes[0].Caption, QString("About Diruruzuz"));
  const QString text = world.AboutBoxes[0].Text;
  QVERIFY2(text.startsWith("Diruruzuz " DIRURUZUZ_VERSION "\n"), qPrintable(text));
  QVERIFY2(text.contains("GNU General Public License, version 3 or (at your option) any later "
                         "version"),
           qPrintable(text));
  const QString tempFolder =
      QDir(systemTemp.path()).filePath(QString("diruruzuz-%1/").arg(::geteuid()));
  QVERIFY2(text.contains(tempFolder), qPrintable(text));
  QVERIFY(world.ErrorBoxes.empty());
}

void TAboutBoxTest::RefusedTempFolderIsNamedWithTheReason() {
  // A temporary folder where none can be made is refused; the box says so and why.
  QTemporaryDir systemTemp;
  const QString missing = QDir(systemTemp.path()).filePath("missing");
  qputenv("TMPDIR", missing.toLocal8Bit());
  const QString folder = QDir(missing).filePath(QString("diruruzuz-%1").arg(::geteuid()));
  TFakeWizardServices world;
  TfrmMain window(world.Services());
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));

  QAction* about = AboutItem(window);
  QVERIFY(about != nullptr);
  about->trigger();

  QCOMPARE(world.AboutBoxes.size(), size_t(1));
  const QString text = world.AboutBoxes[0].Text;
  QVERIFY2(text.contains("cannot be kept as temporary files: "), qPrintable(text));
  QVERIFY2(text.contains("No such file or directory"), qPrintable(text));
  QVERIFY2(text.contains(folder), qPrintable(text));
  QVERIFY(world.ErrorBoxes.empty());
}

QTEST_MAIN(TAboutBoxTest)
#include "AboutBoxTest.moc"
