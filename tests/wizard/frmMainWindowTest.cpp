// Drives the real wizard window: its start state, the drive box and its refresh, the
// page flow, the menu and F1, the folder dialog, the help link, disk images and the
// application's error box.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>

#include "FakeWizardServices.h"
#include "wizard/qt/frmMainWindow.h"

namespace {

// Looks a widget up by type and object name among all the window's descendants, and stops the
// whole test run with qFatal when none matches, so a renamed or retyped widget fails at once
// instead of yielding a null pointer that a later line would dereference.
template <typename T>
T* Child(QWidget& window, const char* name) {
  T* child = window.findChild<T*>(QString::fromLatin1(name));
  if (child == nullptr) qFatal("the window has no %s", name);
  return child;
}

// Collects the item texts in index order, so comparing the list checks both the count and the
// order of the drive box's items.
QStringList ItemTexts(const QComboBox& box) {
  QStringList texts;
  for (int i = 0; i < box.count(); ++i) texts << box.itemText(i);
  return texts;
}

// Reads each column's header caption from left to right, for comparison with the captions the
// window sets.
QStringList ColumnCaptions(const QTableWidget& list) {
  QStringList captions;
  for (int i = 0; i < list.columnCount(); ++i) captions << list.horizontalHeaderItem(i)->text();
  return captions;
}

// Collects the column widths in pixels, left to right, so one comparison checks every column at
// once.
QList<int> ColumnWidths(const QTableWidget& list) {
  QList<int> widths;
  for (int i = 0; i < list.columnCount(); ++i) widths << list.columnWidth(i);
  return widths;
}

// Pairs of a drive root and the caption shown for it. The second caption is empty, and the tests
// expect the box to show the root "/dev/sdc" in its place, while DriveList keeps only the roots.
const TDriveEntries kTwoDrives = {
    {"/dev/sdb1", "/dev/sdb1  7.4 GB  CARD  (mounted at /media/tester/CARD)"}, {"/dev/sdc", ""}};

}  // namespace

// Each private slot is a QtTest function, and each builds its own fake services and window, so no
// state passes from one test to the next. A slot ending in _data supplies the rows for the slot of
// the same name without that suffix.
class TfrmMainTest : public QObject {
  Q_OBJECT

 private slots:
  void StartsOnTheSelectDrivePageWithItsCaptions();
  void StartStateOfTheControls();
  void IsAFixedWindowCentredOnTheDesktop();
  void DriveBoxListsEachDriveWithItsIconAndSelectsNone();
  void DriveBoxIsEmptyWithNoRemovableDrive();
  void TypingOverAChosenDriveUnchoosesIt();
  void RefreshListsTheDrivesAgainWithoutIcons();
  void RefreshWithNoDriveLeavesTheBoxEmpty();
  void DriveListErrorIsShownAndLeavesBoxAndListEmpty();
  void ErrorBoxAppendsAFullStopAfterLaterCharacters_data();
  void ErrorBoxAppendsAFullStopAfterLaterCharacters();
  void MissingDocumentsFolderIsShownAndSkipsTheDriveBox();
  void RestartLeadsBackToSelectDriveAndResetsNothing();
  void MainMenuLeadsBackOnlyOnceEnabled();
  void F1AndTheMenuItemOpenTheHelpPage();
  void HelpPageShowsInTheProgramWithoutABrowser_data();
  void HelpPageShowsInTheProgramWithoutABrowser();
  void FirstDestinationIsAFolderThatExists();
  void PagesPastThe65536thShowAndTickTheirOwnFinds();
  void BrowseCancelledLeavesTheFolderUnchanged();
  void BrowsePutsTheChosenFolderInTheField();
  void OpenDiskImageAddsSelectsAndNeverDoublesAnImage();
  void ExitClosesTheWindow();
};

void TfrmMainTest::StartsOnTheSelectDrivePageWithItsCaptions() {
  TFakeWizardServices world;
  TfrmMain window(world.Services());

  QCOMPARE(window.windowTitle(), QString("Diruruzuz v1.2"));
  auto* pages = Child<QStackedWidget>(window, "pcMain");
  QCOMPARE(pages->currentWidget(), Child<QWidget>(window, "tsSelectDrive"));
  // The index in the stack matters: the page at position i must carry name order[i] and caption
  // captions[i].
  const char* order[] = {"tsSelectDrive", "tsInProgress", "tsShowPhotos", "tsSavePhotos"};
  const char* captions[] = {"Select Drive", "Process Drive", "Show Photos", "Save Photos"};
  QCOMPARE(pages->count(), 4);
  for (int i = 0; i < 4; ++i) {
    QCOMPARE(pages->widget(i)->objectName(), QString(order[i]));
    QCOMPARE(pages->widget(i)->windowTitle(), QString(captions[i]));
  }
  // The geometry is relative to the central widget, so this pins where the page control sits
  // inside the window.
  QCOMPARE(pages->geometry(), QRect(16, 8, 513, 505));

  const std::pair<const char*, const char*> texts[] = {
      {"Label3", "Memory Card"}, {"Label4", "Recovered Files Destination Folder"},
      {"Label1", "Progress"},    {"Label2", "Found Files"},
      {"Label5", "Progress"},    {"Label6", "Recovered Info"},
  };
  // QVERIFY2 reports the label's name when it fails, so a label that lost its bold font is named
  // in the output.
  for (const auto& [name, text] : texts) {
    auto* label = Child<QLabel>(window, name);
    QCOMPARE(label->text(), QString(text));
    QVERIFY2(label->font().bold(), name);
  }
  const std::pair<const char*, const char*> buttons[] = {
      {"btnRefresh", "Refresh"},      {"btnBrowse", "Browse"},         {"btnScan", "Start Scan"},
      {"btnSelectAll", "Select All"}, {"btnDeselect", "Deselect All"}, {"btnRestart", "Restart"},
      {"btnRecover", "Recover"},      {"btnMainMenu", "Main Menu"},
  };
  for (const auto& [name, text] : buttons) {
    QCOMPARE(Child<QPushButton>(window, name)->text(), QString(text));
  }
  // The scan box title is compared literally, including the two spaces after "In", so changing the
  // spacing fails this check.
  const std::pair<const char*, const char*> groups[] = {
      {"gbSelectDrive", "Diruruzuz"},
      {"gbScan", "Scan In  Progress, Please Wait..."},
      {"gbShowPhotos", "Select Photos To Recover"},
      {"gbQuickSelect", "Quick Select"},
      {"gbRecovering", "Recovering"},
  };
  for (const auto& [name, title] : groups) {
    QCOMPARE(Child<QGroupBox>(window, name)->title(), QString(title));
  }

  auto* menuBar = Child<QMenuBar>(window, "MainMenu1");
  QCOMPARE(menuBar->actions().size(), 2);
  QCOMPARE(menuBar->actions()[0]->text(), QString("File"));
  QCOMPARE(menuBar->actions()[1]->text(), QString("Help"));
  QList<QAction*> fileItems = Child<QMenu>(window, "File1")->actions();
  // Separators are also actions, so they are dropped before counting, leaving only the real menu
  // items.
  fileItems.removeIf([](QAction* item) { return item->isSeparator(); });
  QCOMPARE(fileItems.size(), 2);
  QCOMPARE(fileItems[0]->text(), QString("Open Disk Image..."));
  QCOMPARE(fileItems[1]->text(), QString("Exit"));
  // "Exit" must have no key sequence at all, while the help item below must answer to F1.
  QCOMPARE(fileItems[1]->shortcut(), QKeySequence());
  QList<QAction*> helpItems = Child<QMenu>(window, "Help1")->actions();
  helpItems.removeIf([](QAction* item) { return item->isSeparator(); });
  QCOMPARE(helpItems.size(), 2);
  QCOMPARE(helpItems[0]->text(), QString("Diruruzuz Help"));
  QCOMPARE(helpItems[0]->shortcut(), QKeySequence(Qt::Key_F1));
  QCOMPARE(helpItems[1]->text(), QString("About Diruruzuz..."));
  // With the fake's default world, building the window raises no error box.
  QVERIFY(world.ErrorBoxes.empty());
}

void TfrmMainTest::StartStateOfTheControls() {
  TFakeWizardServices world;
  TfrmMain window(world.Services());

  QCOMPARE(Child<QLineEdit>(window, "txtOutputFolder")->text(),
           QString("/home/tester"));  // the fake's documents folder does not exist
  QVERIFY(!Child<QPushButton>(window, "btnMainMenu")->isEnabled());
  auto* slider = Child<QSlider>(window, "tbAllPhotos");
  QCOMPARE(slider->minimum(), 0);
  QCOMPARE(slider->maximum(), 0);
  QCOMPARE(slider->orientation(), Qt::Horizontal);
  // The names are compared exactly as the window gives them, mixed case included.
  const char* checkBoxes[] = {"cbFile1", "cbfile2", "cbfile3", "cbfile4",
                              "cbfile5", "cbfile6", "cbfile7", "cbfile8"};
  for (int k = 0; k < 8; ++k) {
    QVERIFY2(Child<QCheckBox>(window, checkBoxes[k])->isHidden(), checkBoxes[k]);
    // The name is built as imgPreview1 to imgPreview8 from k + 1, since k counts from 0.
    auto* image = Child<QLabel>(window, QString("imgPreview%1").arg(k + 1).toLatin1());
    QCOMPARE(image->size(), QSize(105, 105));
    QVERIFY(image->hasScaledContents());
    // Two rows of four, 120 pixels apart across and 152 down.
    const QPoint first = Child<QLabel>(window, "imgPreview1")->pos();
    // Worked example: k = 5 gives column 5 % 4 = 1 and row 5 / 4 = 1, so the sixth preview must
    // sit at the first one's position plus (120, 152).
    QCOMPARE(image->pos(), first + QPoint(120 * (k % 4), 152 * (k / 4)));
  }
  auto* found = Child<QTableWidget>(window, "lvFoundFiles");
  QCOMPARE(ColumnCaptions(*found),
           QStringList({"File Number", "Photo Type", "Found In", "File Size"}));
  // "Found In" wide enough for its notes ("RAW (put together from 2 pieces)").
  QCOMPARE(ColumnWidths(*found), QList<int>({75, 75, 185, 100}));
  QVERIFY(found->showGrid());
  // Shorter than the page allows: the line of progress words and "Stop" sit around it.
  QCOMPARE(found->size(), QSize(457, 325));
  auto* recovering = Child<QTableWidget>(window, "lvRecovering");
  QCOMPARE(ColumnCaptions(*recovering), QStringList({"File #", "File Name"}));
  QCOMPARE(ColumnWidths(*recovering), QList<int>({50, 400}));
  // Shorter than the page allows: the words that tell how the recovery ended sit below it.
  QCOMPARE(recovering->size(), QSize(457, 289));
  QCOMPARE(Child<QProgressBar>(window, "pbProgress")->size(), QSize(457, 17));
  QCOMPARE(Child<QProgressBar>(window, "pbRecoverProgress")->size(), QSize(457, 17));
  QCOMPARE(Child<QLabel>(window, "imgLogo")->pixmap().size(), QSize(460, 178));
  // Before any scan there are no finds or thumbnails, and the remembered page is the first one.
  QCOMPARE(window.RecoveredFiles.size(), size_t(0));
  QCOMPARE(window.Thumbnails.size(), size_t(0));
  QCOMPARE(window.LastPage, size_t(0));
}

void TfrmMainTest::IsAFixedWindowCentredOnTheDesktop() {
  TFakeWizardServices world;
  TfrmMain window(world.Services());
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));

  // Only the central widget's size is pinned, so the menu bar and frame may add to the outer size.
  QCOMPARE(window.centralWidget()->size(), QSize(548, 539));
  // Equal minimum and maximum sizes mean the user cannot resize the window.
  QCOMPARE(window.minimumSize(), window.maximumSize());
  const Qt::WindowFlags flags = window.windowFlags();
  QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
  const QPoint desktopCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
  // A Manhattan distance of up to one pixel is allowed, because QRect::center() divides with
  // integer arithmetic and an odd difference in widths or heights cannot be split evenly.
  QVERIFY((window.geometry().center() - desktopCentre).manhattanLength() <= 1);
}

void TfrmMainTest::DriveBoxListsEachDriveWithItsIconAndSelectsNone() {
  TFakeWizardServices world;
  world.Drives = kTwoDrives;
  TfrmMain window(world.Services());

  auto* driveBox = Child<QComboBox>(window, "cbDriveBox");
  QCOMPARE(ItemTexts(*driveBox),
           QStringList({"/dev/sdb1  7.4 GB  CARD  (mounted at /media/tester/CARD)", "/dev/sdc"}));
  // At start-up every item must carry an icon; after a refresh none do.
  for (int i = 0; i < driveBox->count(); ++i) QVERIFY(!driveBox->itemIcon(i).isNull());
  QCOMPARE(window.DriveList, TDriveArray({"/dev/sdb1", "/dev/sdc"}));
  // With no item chosen, the editable box shows the prompt in its line edit, and currentText()
  // returns that line edit text.
  QCOMPARE(driveBox->currentIndex(), -1);
  QCOMPARE(driveBox->currentText(), QString("Please Select Memory Card"));
  QVERIFY(driveBox->isEditable());
  QCOMPARE(driveBox->maxVisibleItems(), 8);
  QCOMPARE(driveBox->width(), 281);
}

void TfrmMainTest::DriveBoxIsEmptyWithNoRemovableDrive() {
  TFakeWizardServices world;
  TfrmMain window(world.Services());

  auto* driveBox = Child<QComboBox>(window, "cbDriveBox");
  QCOMPARE(driveBox->count(), 0);
  QCOMPARE(driveBox->currentText(), QString("Please Select Memory Card"));
  QVERIFY(window.DriveList.empty());
}

// Shows that typing into the editable box drops the chosen index without adding an item.
void TfrmMainTest::TypingOverAChosenDriveUnchoosesIt() {
  TFakeWizardServices world;
  world.Drives = kTwoDrives;
  TfrmMain window(world.Services());
  window.show();
  // The window has to be active so that the typed key reaches the focused line edit.
  QVERIFY(QTest::qWaitForWindowActive(&window));
  auto* driveBox = Child<QComboBox>(window, "cbDriveBox");
  driveBox->setCurrentIndex(1);
  driveBox->lineEdit()->setFocus();
  // Moving the cursor to the end without selecting makes the typed "x" append: "/dev/sdc" becomes
  // "/dev/sdcx".
  driveBox->lineEdit()->end(false);

  QTest::keyClicks(driveBox->lineEdit(), "x");

  QCOMPARE(driveBox->currentIndex(), -1);
  QCOMPARE(driveBox->currentText(), QString("/dev/sdcx"));
  QCOMPARE(driveBox->count(), 2);
}

void TfrmMainTest::RefreshListsTheDrivesAgainWithoutIcons() {
  TFakeWizardServices world;
  // The window is built with one drive and the fake's list is replaced afterwards, so the box can
  // show the new pair of drives only if the refresh asks the services again.
  world.Drives = {{"/dev/sdd1", "/dev/sdd1  old card"}};
  TfrmMain window(world.Services());
  world.Drives = kTwoDrives;

  QTest::mouseClick(Child<QPushButton>(window, "btnRefresh"), Qt::LeftButton);

  auto* driveBox = Child<QComboBox>(window, "cbDriveBox");
  QCOMPARE(ItemTexts(*driveBox),
           QStringList({"/dev/sdb1  7.4 GB  CARD  (mounted at /media/tester/CARD)", "/dev/sdc"}));
  for (int i = 0; i < driveBox->count(); ++i) QVERIFY(driveBox->itemIcon(i).isNull());
  QCOMPARE(window.DriveList, TDriveArray({"/dev/sdb1", "/dev/sdc"}));
  QCOMPARE(driveBox->currentIndex(), -1);
  // The prompt after a refresh ends in "To Scan", unlike the start-up prompt.
  QCOMPARE(driveBox->currentText(), QString("Please Select Memory Card To Scan"));
  // Picking an item shows it, at the index of its root in DriveList.
  driveBox->setCurrentIndex(1);
  QCOMPARE(driveBox->currentText(), QString("/dev/sdc"));
  QVERIFY(world.ErrorBoxes.empty());
}

void TfrmMainTest::RefreshWithNoDriveLeavesTheBoxEmpty() {
  TFakeWizardServices world;
  world.Drives = kTwoDrives;
  TfrmMain window(world.Services());
  // Emptying the fake's list after construction makes the refresh find no drive, even though
  // start-up found two.
  world.Drives.clear();

  QTest::mouseClick(Child<QPushButton>(window, "btnRefresh"), Qt::LeftButton);

  auto* driveBox = Child<QComboBox>(window, "cbDriveBox");
  QCOMPARE(driveBox->count(), 0);
  QCOMPARE(driveBox->currentText(), QString("Please Select Memory Card To Scan"));
  QVERIFY(window.DriveList.empty());
}

void TfrmMainTest::DriveListErrorIsShownAndLeavesBoxAndListEmpty() {
  TFakeWizardServices world;
  world.Drives = kTwoDrives;
  world.DriveListError = "Cannot list the drives: permission denied";
  TfrmMain window(world.Services());
  auto* driveBox = Child<QComboBox>(window, "cbDriveBox");

  // A listing error at start-up raises exactly one box, and the window appends the full stop to
  // the text.
  QCOMPARE(world.ErrorBoxes.size(), size_t(1));
  QCOMPARE(world.ErrorBoxes[0].Caption, QString("Diruruzuz"));
  QCOMPARE(world.ErrorBoxes[0].Text, QString("Cannot list the drives: permission denied."));
  QCOMPARE(driveBox->count(), 0);
  // The listing error does not stop the rest of start-up: the destination field is still filled
  // in.
  QCOMPARE(Child<QLineEdit>(window, "txtOutputFolder")->text(),
           QString("/home/tester"));  // the fake's documents folder does not exist

  // A refresh that fails after a good one empties the list with the box, so that the
  // box's items and DriveList never point at different drives.
  world.DriveListError.reset();
  // With the error cleared, the refresh lists both drives again, so the failing refresh below
  // starts from a filled box.
  QTest::mouseClick(Child<QPushButton>(window, "btnRefresh"), Qt::LeftButton);
  QCOMPARE(driveBox->count(), 2);
  world.DriveListError = "Cannot list the drives";
  QTest::mouseClick(Child<QPushButton>(window, "btnRefresh"), Qt::LeftButton);
  QCOMPARE(world.ErrorBoxes.size(), size_t(2));
  QCOMPARE(driveBox->count(), 0);
  QVERIFY(window.DriveList.empty());
  QCOMPARE(driveBox->currentText(), QString("Please Select Memory Card To Scan"));
}

// The rows follow one rule: a full stop is added only when the last character comes after '.' in
// character order. "/" and "?" come after it and get one; "-", ")" and "!" come before it and get
// none; an empty message stays empty; "é" and the digit "5" also come after '.'.
void TfrmMainTest::ErrorBoxAppendsAFullStopAfterLaterCharacters_data() {
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("shown");
  QTest::newRow("letter") << "abc"
                          << "abc.";
  QTest::newRow("full stop") << "abc."
                             << "abc.";
  QTest::newRow("exclamation mark") << "abc!"
                                    << "abc!";
  QTest::newRow("empty") << ""
                         << "";
  QTest::newRow("digit") << "error 5"
                         << "error 5.";
  QTest::newRow("slash, just after the stop") << "in /dev/"
                                              << "in /dev/.";
  QTest::newRow("hyphen, just before the stop") << "abc-"
                                                << "abc-";
  QTest::newRow("closing parenthesis") << "(abc)"
                                       << "(abc)";
  QTest::newRow("question mark") << "abc?"
                                 << "abc?.";
  QTest::newRow("non-ASCII letter")
      << QString::fromUtf8("caf\u00e9") << QString::fromUtf8("caf\u00e9.");
}

// The window is built before the error is set, so only the refresh raises a box, and a count of
// one shows that start-up raised none.
void TfrmMainTest::ErrorBoxAppendsAFullStopAfterLaterCharacters() {
  QFETCH(QString, message);
  QFETCH(QString, shown);
  TFakeWizardServices world;
  TfrmMain window(world.Services());
  world.DriveListError = message.toStdString();

  QTest::mouseClick(Child<QPushButton>(window, "btnRefresh"), Qt::LeftButton);

  QCOMPARE(world.ErrorBoxes.size(), size_t(1));
  QCOMPARE(world.ErrorBoxes[0].Caption, QString("Diruruzuz"));
  QCOMPARE(world.ErrorBoxes[0].Text, shown);
}

// With no documents folder the window shows an error and leaves both the destination field and the
// drive box empty, even though the fake has two drives.
void TfrmMainTest::MissingDocumentsFolderIsShownAndSkipsTheDriveBox() {
  TFakeWizardServices world;
  world.Drives = kTwoDrives;
  world.DocumentsFolder.clear();
  TfrmMain window(world.Services());

  QCOMPARE(world.ErrorBoxes.size(), size_t(1));
  QCOMPARE(world.ErrorBoxes[0].Caption, QString("Diruruzuz"));
  // The error text is compared word for word, "MyDocuments" included.
  QCOMPARE(world.ErrorBoxes[0].Text, QString("Could not find MyDocuments folder location."));
  QCOMPARE(Child<QLineEdit>(window, "txtOutputFolder")->text(), QString());
  auto* driveBox = Child<QComboBox>(window, "cbDriveBox");
  QCOMPARE(driveBox->count(), 0);
  QCOMPARE(driveBox->currentText(), QString("Please Select Memory Card"));
  // DriveList stays empty along with the box, so the two never disagree.
  QVERIFY(window.DriveList.empty());

  // The window is usable: "Refresh" fills the drive box.
  QTest::mouseClick(Child<QPushButton>(window, "btnRefresh"), Qt::LeftButton);
  QCOMPARE(driveBox->count(), 2);
  QCOMPARE(window.DriveList, TDriveArray({"/dev/sdb1", "/dev/sdc"}));
}

// What a scan and a recovery leave behind, to see that going back resets none of it.
struct TLeftState {
  QString Folder, DriveText;
  // SliderMax and SliderValue show the paging state; the two Progress fields are the bars' values.
  int DriveIndex, SliderMax, SliderValue, FoundRows, RecoveredRows, Progress, RecoverProgress;
  // Finds is the number of RecoveredFiles, and FirstTicked records whether the first of them is
  // selected.
  size_t Finds;
  bool FirstTicked;
  size_t LastPage;

  // Takes a snapshot of the window. The braced list fills the members in their declared order, so
  // the order of these reads must follow the order of the declarations above.
  static TLeftState Of(TfrmMain& window) {
    return {Child<QLineEdit>(window, "txtOutputFolder")->text(),
            Child<QComboBox>(window, "cbDriveBox")->currentText(),
            Child<QComboBox>(window, "cbDriveBox")->currentIndex(),
            Child<QSlider>(window, "tbAllPhotos")->maximum(),
            Child<QSlider>(window, "tbAllPhotos")->value(),
            Child<QTableWidget>(window, "lvFoundFiles")->rowCount(),
            Child<QTableWidget>(window, "lvRecovering")->rowCount(),
            Child<QProgressBar>(window, "pbProgress")->value(),
            Child<QProgressBar>(window, "pbRecoverProgress")->value(),
            window.RecoveredFiles.size(),
            !window.RecoveredFiles.empty() && window.RecoveredFiles[0].Selected,
            window.LastPage};
  }
  // The defaulted comparison compares every member in declaration order, so any one changed
  // control makes two snapshots unequal.
  bool operator==(const TLeftState&) const = default;
};

// Stands in for a finished scan and recovery, whose handlers are not part of this test.
void LeaveAScanBehind(TfrmMain& window) {
  Child<QComboBox>(window, "cbDriveBox")->setCurrentIndex(1);
  Child<QLineEdit>(window, "txtOutputFolder")->setText("/tmp/recovered");
  // Twenty finds share one path, and only the first is ticked, so FirstTicked can show whether a
  // reset cleared the ticks.
  window.RecoveredFiles.assign(20, TRecoveredFile{"/tmp/RECOVERED0.TMP", false});
  window.RecoveredFiles[0].Selected = true;
  window.LastPage = 2;
  auto* slider = Child<QSlider>(window, "tbAllPhotos");
  // The maximum is raised before the value is set, because QSlider clamps a value to its current
  // range and would otherwise keep it at 0.
  slider->setMaximum(2);
  slider->setValue(2);
  Child<QTableWidget>(window, "lvFoundFiles")->setRowCount(20);
  Child<QTableWidget>(window, "lvRecovering")->setRowCount(3);
  Child<QProgressBar>(window, "pbProgress")->setMaximum(100);
  Child<QProgressBar>(window, "pbProgress")->setValue(100);
  // The progress bars follow the same order, maximum first and then value, so each value lands
  // inside its bar's range.
  Child<QProgressBar>(window, "pbRecoverProgress")->setMaximum(19);
  Child<QProgressBar>(window, "pbRecoverProgress")->setValue(19);
}

void TfrmMainTest::RestartLeadsBackToSelectDriveAndResetsNothing() {
  TFakeWizardServices world;
  world.Drives = kTwoDrives;
  TfrmMain window(world.Services());
  LeaveAScanBehind(window);
  auto* pages = Child<QStackedWidget>(window, "pcMain");
  // The test starts on a later page, because a restart from the first page would show nothing.
  pages->setCurrentWidget(Child<QWidget>(window, "tsShowPhotos"));
  window.show();
  const TLeftState before = TLeftState::Of(window);

  QTest::mouseClick(Child<QPushButton>(window, "btnRestart"), Qt::LeftButton);

  QCOMPARE(pages->currentWidget(), Child<QWidget>(window, "tsSelectDrive"));
  // Every recorded control and field is unchanged: the restart only switches the page.
  QVERIFY(TLeftState::Of(window) == before);
  // The drive list is not read again, and still holds the start-up roots.
  QCOMPARE(window.DriveList, TDriveArray({"/dev/sdb1", "/dev/sdc"}));
}

void TfrmMainTest::MainMenuLeadsBackOnlyOnceEnabled() {
  TFakeWizardServices world;
  world.Drives = kTwoDrives;
  TfrmMain window(world.Services());
  LeaveAScanBehind(window);
  auto* pages = Child<QStackedWidget>(window, "pcMain");
  auto* savePage = Child<QWidget>(window, "tsSavePhotos");
  pages->setCurrentWidget(savePage);
  window.show();
  auto* mainMenu = Child<QPushButton>(window, "btnMainMenu");
  const TLeftState before = TLeftState::Of(window);

  // The button starts disabled, and a click on a disabled button does nothing, so the save page
  // stays current.
  QTest::mouseClick(mainMenu, Qt::LeftButton);
  QCOMPARE(pages->currentWidget(), savePage);

  // A click on the enabled button switches the page and leaves the recorded state unchanged.
  mainMenu->setEnabled(true);  // as a finished recovery leaves it
  QTest::mouseClick(mainMenu, Qt::LeftButton);
  QCOMPARE(pages->currentWidget(), Child<QWidget>(window, "tsSelectDrive"));
  QVERIFY(TLeftState::Of(window) == before);
}

void TfrmMainTest::F1AndTheMenuItemOpenTheHelpPage() {
  QTemporaryDir installed;
  const QString page = installed.filePath("diruruzuz-help.html");
  // Opening the file for writing creates it empty, so the installed help page exists on disk.
  QFile(page).open(QIODevice::WriteOnly);
  TFakeWizardServices world;
  world.InstalledHelpPage = page.toStdString();
  TfrmMain window(world.Services());
  window.show();
  QVERIFY(QTest::qWaitForWindowActive(&window));

  // F1 anywhere in the window: here with the destination field focused.
  auto* field = Child<QLineEdit>(window, "txtOutputFolder");
  field->setFocus();
  // F1 is sent to the focused field and must still reach the help action.
  QTest::keyClick(field, Qt::Key_F1);
  QCOMPARE(world.OpenedAddresses.size(), size_t(1));
  Child<QAction>(window, "DiruruzuzHelp1")->trigger();
  QCOMPARE(world.OpenedAddresses.size(), size_t(2));

  QCOMPARE(world.OpenedAddresses[0], world.OpenedAddresses[1]);
  // The address handed on is the file URL built from the page's local path.
  QCOMPARE(QString::fromStdString(world.OpenedAddresses[0]), QUrl::fromLocalFile(page).toString());
  // When the address is opened, no in-program help window is created.
  QVERIFY(window.findChild<QTextBrowser*>("HelpWindow") == nullptr);
  QVERIFY(world.ErrorBoxes.empty());
}

// No browser takes the installed page, or there is none installed: the page inside the
// program shows in a window of its own, and no error box stands in the way.
void TfrmMainTest::HelpPageShowsInTheProgramWithoutABrowser_data() {
  QTest::addColumn<bool>("installed");
  QTest::newRow("no browser") << true;
  QTest::newRow("not installed") << false;
}

void TfrmMainTest::HelpPageShowsInTheProgramWithoutABrowser() {
  // The fake browser fails every time. With a page installed, one open is still attempted and
  // recorded; without one, none is attempted.
  QFETCH(bool, installed);
  TFakeWizardServices world;
  world.BrowserError = "No web browser is set up";
  if (installed) world.InstalledHelpPage = "/usr/share/diruruzuz/diruruzuz-help.html";
  TfrmMain window(world.Services());

  Child<QAction>(window, "DiruruzuzHelp1")->trigger();

  QCOMPARE(world.OpenedAddresses.size(), size_t(installed ? 1 : 0));
  QVERIFY(world.ErrorBoxes.empty());
  auto* help = Child<QTextBrowser>(window, "HelpWindow");
  // The test never shows the help window itself, so visibility here comes from the action alone.
  QVERIFY(help->isVisible());
  QVERIFY(help->isWindow());
  QCOMPARE(help->documentTitle(), QString("Diruruzuz Help"));
  const QString text = help->toPlainText();
  // Each topic must appear in the help's plain text, and a failure names the missing topic.
  for (const char* topic : {"Start Scan", "Cannot Write To Output Folder",
                            "Where temporary files are kept", "Getting access to a card", "disk"}) {
    QVERIFY2(text.contains(topic), topic);
  }
  // Opening help leaves the wizard on its first page.
  QCOMPARE(Child<QStackedWidget>(window, "pcMain")->currentWidget(),
           Child<QWidget>(window, "tsSelectDrive"));
}

// Many systems have no documents folder; one that does not exist would only have the
// first "Start Scan" refused.
void TfrmMainTest::FirstDestinationIsAFolderThatExists() {
  // The documents path points into a fresh temporary home where "Documents" does not yet exist.
  QTemporaryDir home;
  const std::string documents = home.filePath("Documents").toStdString();
  TFakeWizardServices world;
  world.HomeFolder = home.path().toStdString();
  world.DocumentsFolder = documents;
  {
    TfrmMain window(world.Services());
    QCOMPARE(Child<QLineEdit>(window, "txtOutputFolder")->text(), home.path());
  }
  QVERIFY(QDir(home.path()).mkdir("Documents"));
  TfrmMain window(world.Services());
  QCOMPARE(Child<QLineEdit>(window, "txtOutputFolder")->text(), QString::fromStdString(documents));
  QVERIFY(world.ErrorBoxes.empty());
}

void TfrmMainTest::BrowseCancelledLeavesTheFolderUnchanged() {
  TFakeWizardServices world;
  TfrmMain window(world.Services());
  auto* field = Child<QLineEdit>(window, "txtOutputFolder");
  field->setText("/media/backup/typed");

  QTest::mouseClick(Child<QPushButton>(window, "btnBrowse"), Qt::LeftButton);

  // An empty answer from the fake counts as a cancel; one dialog was still shown.
  QCOMPARE(world.FolderDialogs.size(), size_t(1));
  QCOMPARE(world.FolderDialogs[0].Title, std::string("Select Recovered Files Location"));
  // The dialog starts with no folder, so the typed text is not passed to it.
  QCOMPARE(world.FolderDialogs[0].InitialFolder, std::string());
  QVERIFY(world.FolderDialogs[0].AllowNewFolder);
  // The typed path survives the cancel.
  QCOMPARE(field->text(), QString("/media/backup/typed"));
  QVERIFY(world.ErrorBoxes.empty());
}

void TfrmMainTest::BrowsePutsTheChosenFolderInTheField() {
  TFakeWizardServices world;
  world.FolderDialogAnswer = "/media/backup/photos";
  TfrmMain window(world.Services());

  QTest::mouseClick(Child<QPushButton>(window, "btnBrowse"), Qt::LeftButton);

  QCOMPARE(Child<QLineEdit>(window, "txtOutputFolder")->text(), QString("/media/backup/photos"));
}

void TfrmMainTest::OpenDiskImageAddsSelectsAndNeverDoublesAnImage() {
  TFakeWizardServices world;
  world.Drives = kTwoDrives;
  TfrmMain window(world.Services());
  auto* openImage = Child<QAction>(window, "OpenDiskImage1");
  auto* driveBox = Child<QComboBox>(window, "cbDriveBox");

  // The fake has no answer yet, so the dialog is cancelled and the box keeps its two drives, none
  // of them chosen.
  openImage->trigger();  // cancelled
  QCOMPARE(world.DiskImageDialogs, 1);
  QCOMPARE(driveBox->count(), 2);
  QCOMPARE(driveBox->currentIndex(), -1);

  world.DiskImageAnswer = "/home/tester/card.img";
  openImage->trigger();
  // The chosen image is added as a third entry, with its path as both the root and the text shown,
  // and is selected at index 2.
  QCOMPARE(driveBox->count(), 3);
  QCOMPARE(window.DriveList, TDriveArray({"/dev/sdb1", "/dev/sdc", "/home/tester/card.img"}));
  QCOMPARE(driveBox->currentIndex(), 2);
  QCOMPARE(driveBox->currentText(), QString("/home/tester/card.img"));

  // Another drive is chosen first, so that choosing the image again shows up as a change of index.
  driveBox->setCurrentIndex(0);
  openImage->trigger();  // the same image again: selected, not added twice
  QCOMPARE(driveBox->count(), 3);
  QCOMPARE(window.DriveList.size(), size_t(3));
  // The same path is found in DriveList and selected at its old index 2 instead of being added.
  QCOMPARE(driveBox->currentIndex(), 2);
}

void TfrmMainTest::ExitClosesTheWindow() {
  TFakeWizardServices world;
  TfrmMain window(world.Services());
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));

  Child<QAction>(window, "Exit1")->trigger();

  // The exit item leaves the window hidden and raises no error box.
  QVERIFY(!window.isVisible());
  QVERIFY(world.ErrorBoxes.empty());
}

// 65,537 pages and a few finds more: a page index that wrapped at 16 bits would take the
// last page for the first, show it again after paging back, and tick a find of another page.
void TfrmMainTest::PagesPastThe65536thShowAndTickTheirOwnFinds() {
  TFakeWizardServices world;
  TfrmMain window(world.Services());
  // 65,537 × 8 + 3 = 524,299 finds, eight to a page: 65,538 pages, numbered 0 to 65,537, the last
  // holding three.
  constexpr size_t kFinds = 65'537 * 8 + 3;
  window.RecoveredFiles.assign(kFinds, TRecoveredFile{"/nonexistent/RECOVERED.TMP", false});
  auto* slider = Child<QSlider>(window, "tbAllPhotos");
  // Worked number: 524,299 / 8 = 65,537 in integer division, which is the index of the last page.
  slider->setMaximum(static_cast<int>(kFinds / 8));
  auto* first = Child<QCheckBox>(window, "cbFile1");

  // Page 65,536 begins at find 65,536 × 8 = 524,288, which the first check box names.
  slider->setValue(65'536);
  QCOMPARE(first->text(), QString("File524288"));
  slider->setValue(0);
  QCOMPARE(first->text(), QString("File0"));
  // On the last page, page 65,537, the first box is find 524,296.
  slider->setValue(65'537);
  QCOMPARE(first->text(), QString("File524296"));
  // The click lands six pixels in from the left, halfway down the box, to hit its tick area.
  QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(6, first->height() / 2));

  QVERIFY(window.RecoveredFiles[524'296].Selected);
  // Find 8 is what a 16-bit wrap would pick: 65,537 wraps to 1, and 1 × 8 = 8.
  QVERIFY(!window.RecoveredFiles[8].Selected);
  QCOMPARE(window.LastPage, size_t(65'537));
  // The label counts pages from one, so the last page, index 65,537, reads as page 65538 of 65538.
  QCOMPARE(Child<QLabel>(window, "lblPhotoCount")->text(),
           QString("524299 photos, page 65538 of 65538"));
}

// QTEST_MAIN creates the application object and runs every test slot. The moc output is included
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TfrmMainTest)
#include "frmMainWindowTest.moc"
