#include "wizard/frmMainWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <utility>

#include "scanner/ScanHardDisk.h"
#include "ui_frmMain.h"
#include "wizard/AboutBox.h"
#include "wizard/ApplicationErrorBox.h"
#include "wizard/NativeText.h"

const char* const kApplicationTitle = "Diruruzuz";

// Outside any namespace: the resource initialiser is declared where it is called.
static std::unique_ptr<Ui::frmMain> MakeForm(QMainWindow* window) {
  Q_INIT_RESOURCE(diruruzuz);
  auto form = std::make_unique<Ui::frmMain>();
  form->setupUi(window);
  return form;
}

namespace {

constexpr int kClientWidth = 548;
constexpr int kClientHeight = 539;

const QString kDriveBoxStartText = QStringLiteral("Please Select Memory Card");
const QString kDriveBoxRefreshedText = QStringLiteral("Please Select Memory Card To Scan");

QString DriveItemCaption(const TDriveEntry& drive) {
  return FromNative(drive.Description.empty() ? drive.Root : drive.Description);
}

}  // namespace

TfrmMain::TfrmMain(TWizardServices services, QWidget* parent)
    : QMainWindow(parent),
      ui(MakeForm(this)),
      Services(std::move(services)),
      SlotCheckBoxes{ui->cbFile1, ui->cbfile2, ui->cbfile3, ui->cbfile4,
                     ui->cbfile5, ui->cbfile6, ui->cbfile7, ui->cbfile8},
      SlotImages{ui->imgPreview1, ui->imgPreview2, ui->imgPreview3, ui->imgPreview4,
                 ui->imgPreview5, ui->imgPreview6, ui->imgPreview7, ui->imgPreview8},
      ScanProgress(*ui->pbProgress, *ui->lblScanStatus),
      FoundFiles(*ui->lvFoundFiles),
      RecoverProgress(*ui->pbRecoverProgress),
      Recovering(*ui->lvRecovering) {
  SetUpWindow();
  SetUpPhotoBrowser();
  ConnectHandlers();
  Run(&TfrmMain::FormCreate, this);
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::SetUpWindow() {
  ilIcons = {QIcon(QStringLiteral(":/drive.png"))};
  ui->cbDriveBox->setEditText(kDriveBoxStartText);
  ui->lvFoundFiles->setColumnWidth(0, 75);
  ui->lvFoundFiles->setColumnWidth(1, 75);
  ui->lvFoundFiles->setColumnWidth(2, 75);
  ui->lvFoundFiles->setColumnWidth(3, 100);
  ui->lvRecovering->setColumnWidth(0, 50);
  ui->lvRecovering->setColumnWidth(1, 400);
  // Rows as tight as a list view's, one line of text each.
  const int rowHeight = fontMetrics().height() + 4;
  ui->lvFoundFiles->verticalHeader()->setDefaultSectionSize(rowHeight);
  ui->lvRecovering->verticalHeader()->setDefaultSectionSize(rowHeight);
  // A thumbnail is clicked, double-clicked and wheeled like its page.
  for (QLabel* image : SlotImages) image->installEventFilter(this);
  ui->gbShowPhotos->installEventFilter(this);

  // A fixed single border with only the system menu and the close box.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  centralWidget()->setFixedSize(kClientWidth, kClientHeight);
  setFixedSize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
  // Centred on the desktop; a window manager's frame, added later, grows around it.
  if (const QScreen* desktop = QGuiApplication::primaryScreen()) {
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                    desktop->availableGeometry()));
  }
}

template <typename TSender, typename TSignal>
void TfrmMain::Connect(TSender* sender, TSignal signal, THandler handler) {
  connect(sender, signal, this, [this, sender, handler] { Run(handler, sender); });
}

void TfrmMain::ConnectHandlers() {
  Connect(ui->Exit1, &QAction::triggered, &TfrmMain::Exit1Click);
  Connect(ui->OpenDiskImage1, &QAction::triggered, &TfrmMain::OpenDiskImage1Click);
  Connect(ui->DiruruzuzHelp1, &QAction::triggered, &TfrmMain::DiruruzuzHelp1Click);
  AddAboutItem(*ui->Help1, *this, Services);
  Connect(ui->btnRefresh, &QPushButton::clicked, &TfrmMain::btnRefreshClick);
  Connect(ui->btnBrowse, &QPushButton::clicked, &TfrmMain::btnBrowseClick);
  Connect(ui->btnScan, &QPushButton::clicked, &TfrmMain::btnScanClick);
  Connect(ui->btnStop, &QPushButton::clicked, &TfrmMain::btnStopClick);
  Connect(ui->tbAllPhotos, &QSlider::valueChanged, &TfrmMain::tbAllPhotosChange);
  // `clicked` comes from the user only: a state the program sets is no click.
  const std::pair<QCheckBox*, THandler> slotHandlers[] = {
      {ui->cbFile1, &TfrmMain::cbFile1Click}, {ui->cbfile2, &TfrmMain::cbfile2Click},
      {ui->cbfile3, &TfrmMain::cbfile3Click}, {ui->cbfile4, &TfrmMain::cbfile4Click},
      {ui->cbfile5, &TfrmMain::cbfile5Click}, {ui->cbfile6, &TfrmMain::cbfile6Click},
      {ui->cbfile7, &TfrmMain::cbfile7Click}, {ui->cbfile8, &TfrmMain::cbfile8Click},
  };
  for (const auto& [checkBox, handler] : slotHandlers)
    Connect(checkBox, &QCheckBox::clicked, handler);
  Connect(ui->btnSelectAll, &QPushButton::clicked, &TfrmMain::btnSelectAllClick);
  Connect(ui->btnDeselect, &QPushButton::clicked, &TfrmMain::btnDeselectClick);
  Connect(ui->btnRecover, &QPushButton::clicked, &TfrmMain::btnRecoverClick);
  Connect(ui->btnRestart, &QPushButton::clicked, &TfrmMain::btnRestartClick);
  Connect(ui->btnMainMenu, &QPushButton::clicked, &TfrmMain::btnMainMenuClick);
  connect(ui->cbDriveBox->lineEdit(), &QLineEdit::textEdited, this,
          &TfrmMain::ForgetDriveChoiceWhenRetyped);
}

void TfrmMain::Run(THandler handler, QObject* sender) {
  RunHandler([this, handler, sender] { (this->*handler)(sender); },
             [this](const std::string& text) { ShowApplicationError(text); });
}

void TfrmMain::ShowApplicationError(const std::string& text) {
  Services.ShowErrorMessage(this, QString::fromLatin1(kApplicationTitle), FromNative(text));
}

void TfrmMain::FormCreate(QObject*) {
  // Qt draws every widget through its backing store: double-buffered already.
  ui->txtOutputFolder->setText(FromNative(DefaultDestination()));
  AddDriveItems(Services.ListDrives(), /*withIcons=*/true);
}

void TfrmMain::AddDriveItems(const TDriveEntries& drives, bool withIcons) {
  QComboBox& driveBox = *ui->cbDriveBox;
  // The box selects its first item when it gets one; the text shown until the user
  // picks a drive is put back afterwards.
  const QString shownText = driveBox.currentText();
  for (const TDriveEntry& drive : drives) {
    DriveList.push_back(drive.Root);
    if (withIcons) {
      driveBox.addItem(ilIcons[0], DriveItemCaption(drive));
    } else {
      driveBox.addItem(DriveItemCaption(drive));
    }
  }
  driveBox.setCurrentIndex(-1);
  driveBox.setEditText(shownText);
}

void TfrmMain::ForgetDriveChoiceWhenRetyped(const QString& typed) {
  QComboBox& driveBox = *ui->cbDriveBox;
  const int chosen = driveBox.currentIndex();
  if (chosen < 0 || driveBox.itemText(chosen) == typed) return;
  QLineEdit& edit = *driveBox.lineEdit();
  const int cursor = edit.cursorPosition();
  driveBox.setCurrentIndex(-1);  // this empties the edit part: the typing is put back
  edit.setText(typed);
  edit.setCursorPosition(cursor);
}

void TfrmMain::btnRefreshClick(QObject*) {
  ui->cbDriveBox->clear();
  ui->cbDriveBox->setEditText(kDriveBoxRefreshedText);
  // Emptied first, so that the box and the list stay in step when the drive list raises.
  DriveList.clear();
  // The images the user opened are no drives that come and go: they stay listed.
  TDriveEntries entries;
  for (const std::string& image : DiskImages) entries.push_back({image, ""});
  AddDriveItems(Services.ListDrives(), /*withIcons=*/false);
  AddDriveItems(entries, /*withIcons=*/false);
}

void TfrmMain::OpenDiskImage1Click(QObject*) {
  const std::string image = Services.ChooseDiskImage(this);
  if (image.empty()) return;
  auto listed = std::find(DriveList.begin(), DriveList.end(), image);
  if (listed == DriveList.end()) {
    DiskImages.push_back(image);
    DriveList.push_back(image);
    ui->cbDriveBox->addItem(FromNative(image));
    listed = DriveList.end() - 1;
  }
  ui->cbDriveBox->setCurrentIndex(static_cast<int>(listed - DriveList.begin()));
}

void TfrmMain::btnRestartClick(QObject*) {
  ui->pcMain->setCurrentWidget(ui->tsSelectDrive);
}

void TfrmMain::btnMainMenuClick(QObject*) {
  ui->pcMain->setCurrentWidget(ui->tsSelectDrive);
}

void TfrmMain::Exit1Click(QObject*) {
  close();
}

// A close during a scan ends the scan at its next step; the scan's handler then returns at
// once, and the program with it. The finds so far stay as temporary files.
void TfrmMain::closeEvent(QCloseEvent* event) {
  if (Scanning) {
    Closing = true;
    if (RunningScan != nullptr) RunningScan->RequestStop();
  }
  Run(&TfrmMain::FormClose, this);
  event->accept();
}

// Closing the window ends the program; nothing is cleaned up on the way out.
void TfrmMain::FormClose(QObject*) {}
