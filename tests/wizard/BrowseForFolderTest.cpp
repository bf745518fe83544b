// Drives the real folder dialog of BrowseForFolder: the title, the preselected folder,
// the new-folder rule, and the empty result on cancel.

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include "wizard/BrowseForFolderU.h"

namespace {

// Answers the folder dialog once it is open, with `answer`, and reports what it saw.
void AnswerTheDialog(const std::function<void(QFileDialog&)>& answer) {
  // The zero-delay timer only runs once an event loop spins, which is inside the modal loop that
  // BrowseForFolder starts, so each test calls AnswerTheDialog before BrowseForFolder.
  QTimer::singleShot(0, [answer] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    // qFatal ends the whole test run, not just the current test.
    if (dialog == nullptr) qFatal("no folder dialog is open");
    answer(*dialog);
  });
}

}  // namespace

class TBrowseForFolderTest : public QObject {
  Q_OBJECT

 private slots:
  void CancelGivesAnEmptyPath();
  void AcceptGivesTheChosenFolder();
  void InitialFolderIsPreselected();
  void NewFolderButtonOnlyWhenAllowed();
};

void TBrowseForFolderTest::CancelGivesAnEmptyPath() {
  QString title;
  // The lambda takes `title` by reference, which is sound because it runs while BrowseForFolder is
  // still on this function's stack.
  AnswerTheDialog([&](QFileDialog& dialog) {
    title = dialog.windowTitle();
    dialog.reject();
  });

  QCOMPARE(BrowseForFolder("Select Recovered Files Location", "", true), std::string());
  QCOMPARE(title, QString("Select Recovered Files Location"));
}

void TBrowseForFolderTest::AcceptGivesTheChosenFolder() {
  QTemporaryDir parent;
  QVERIFY(parent.isValid());
  QVERIFY(QDir(parent.path()).mkdir("photos"));
  const QString photos = QDir(parent.path()).filePath("photos");
  AnswerTheDialog([&](QFileDialog& dialog) {
    dialog.selectFile(photos);
    static_cast<QDialog&>(dialog).accept();  // QFileDialog hides it
  });

  // The path comes back with the platform's own separators, so the expected value is converted the
  // same way.
  QCOMPARE(QString::fromStdString(BrowseForFolder("Pick", "", true)),
           QDir::toNativeSeparators(photos));
}

void TBrowseForFolderTest::InitialFolderIsPreselected() {
  QTemporaryDir parent;
  QVERIFY(parent.isValid());
  QVERIFY(QDir(parent.path()).mkdir("photos"));
  const QString photos = QDir(parent.path()).filePath("photos");
  // Nothing is selected before accepting, so the result can only be the initial folder, which
  // proves the dialog opened on it.
  AnswerTheDialog([](QFileDialog& dialog) { static_cast<QDialog&>(dialog).accept(); });

  QCOMPARE(QString::fromStdString(BrowseForFolder("Pick", photos.toStdString(), true)),
           QDir::toNativeSeparators(photos));
}

void TBrowseForFolderTest::NewFolderButtonOnlyWhenAllowed() {
  for (bool allowNewFolder : {true, false}) {
    bool readOnly = !allowNewFolder;
    // This starts false, so the check fails unless the answer ran and saw the dialog in Directory
    // mode.
    bool foldersOnly = false;
    AnswerTheDialog([&](QFileDialog& dialog) {
      // The new-folder rule shows up as the dialog's ReadOnly option, which must be the opposite
      // of allowNewFolder.
      readOnly = dialog.testOption(QFileDialog::ReadOnly);
      foldersOnly = dialog.fileMode() == QFileDialog::Directory;
      dialog.reject();
    });
    BrowseForFolder("Pick", "", allowNewFolder);
    QCOMPARE(readOnly, !allowNewFolder);
    QVERIFY(foldersOnly);
  }
}

QTEST_MAIN(TBrowseForFolderTest)
#include "BrowseForFolderTest.moc"
