#include "wizard/qt/frmMainWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>

#include <utility>

#include "ui_frmMain.h"
#include "wizard/qt/DoubleClickGuard.h"
#include "wizard/qt/InputGate.h"
#include "wizard/qt/NativeText.h"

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

}  // namespace

TfrmMain::TfrmMain(TWizardServices services, QWidget* parent)
    : QMainWindow(parent),
      ui(MakeForm(this)),
      Services(std::move(services)),
      Logic(*this, Services),
      SlotCheckBoxes{ui->cbFile1, ui->cbfile2, ui->cbfile3, ui->cbfile4,
                     ui->cbfile5, ui->cbfile6, ui->cbfile7, ui->cbfile8},
      SlotImages{ui->imgPreview1, ui->imgPreview2, ui->imgPreview3, ui->imgPreview4,
                 ui->imgPreview5, ui->imgPreview6, ui->imgPreview7, ui->imgPreview8} {
  SetUpWindow();
  ConnectHandlers();
  // Qt draws every widget through its backing store: double-buffered already.
  Logic.FormCreate();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::SetUpWindow() {
  setWindowTitle(QString::fromLatin1(kWindowCaption));
  ilIcons = {QIcon(QStringLiteral(":/drive.png"))};
  ui->lvFoundFiles->setColumnWidth(0, 75);
  ui->lvFoundFiles->setColumnWidth(1, 75);
  // Wide enough for "RAW (put together from 2 pieces)"; a longer note is elided, and every
  // cell's tooltip carries its whole text.
  ui->lvFoundFiles->setColumnWidth(2, 185);
  ui->lvFoundFiles->setColumnWidth(3, 100);
  ui->lvRecovering->setColumnWidth(0, 50);
  ui->lvRecovering->setColumnWidth(1, 400);
  // Rows as tight as a list view's, one line of text each.
  const int rowHeight = fontMetrics().height() + 4;
  ui->lvFoundFiles->verticalHeader()->setDefaultSectionSize(rowHeight);
  ui->lvRecovering->verticalHeader()->setDefaultSectionSize(rowHeight);
  // A thumbnail is clicked, double-clicked and wheeled like its page.
  for (QLabel* image : SlotImages) image->installEventFilter(this);
  SetUpSlotMarks();
  ui->gbShowPhotos->installEventFilter(this);
  ClickGuard = std::make_unique<TDoubleClickGuard>(*this, *ui->pcMain);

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
  connect(sender, signal, this, [this, handler] { (Logic.*handler)(); });
}

void TfrmMain::ConnectHandlers() {
  Connect(ui->Exit1, &QAction::triggered, &TWizardLogic::Exit1Click);
  Connect(ui->OpenDiskImage1, &QAction::triggered, &TWizardLogic::OpenDiskImage1Click);
  Connect(ui->DiruruzuzHelp1, &QAction::triggered, &TWizardLogic::DiruruzuzHelp1Click);
  ui->Help1->addSeparator();
  QAction* about = ui->Help1->addAction(QStringLiteral("About Diruruzuz..."));
  about->setObjectName(QStringLiteral("About1"));
  about->setMenuRole(QAction::AboutRole);
  Connect(about, &QAction::triggered, &TWizardLogic::About1Click);
  Connect(ui->btnRefresh, &QPushButton::clicked, &TWizardLogic::btnRefreshClick);
  Connect(ui->btnBrowse, &QPushButton::clicked, &TWizardLogic::btnBrowseClick);
  Connect(ui->btnScan, &QPushButton::clicked, &TWizardLogic::btnScanClick);
  Connect(ui->btnStop, &QPushButton::clicked, &TWizardLogic::btnStopClick);
  // Only the user moves the slider with a signal: the positions the logic sets are quiet.
  Connect(ui->tbAllPhotos, &QSlider::valueChanged, &TWizardLogic::tbAllPhotosChange);
  Connect(ui->tbAllPhotos, &QSlider::sliderReleased, &TWizardLogic::tbAllPhotosReleased);
  SliderRest = new QTimer(this);
  SliderRest->setSingleShot(true);
  Connect(SliderRest, &QTimer::timeout, &TWizardLogic::tbAllPhotosRested);
  // `clicked` comes from the user only: a state the program sets is no click.
  const std::pair<QCheckBox*, THandler> slotHandlers[] = {
      {ui->cbFile1, &TWizardLogic::cbFile1Click}, {ui->cbfile2, &TWizardLogic::cbfile2Click},
      {ui->cbfile3, &TWizardLogic::cbfile3Click}, {ui->cbfile4, &TWizardLogic::cbfile4Click},
      {ui->cbfile5, &TWizardLogic::cbfile5Click}, {ui->cbfile6, &TWizardLogic::cbfile6Click},
      {ui->cbfile7, &TWizardLogic::cbfile7Click}, {ui->cbfile8, &TWizardLogic::cbfile8Click},
  };
  for (const auto& [checkBox, handler] : slotHandlers)
    Connect(checkBox, &QCheckBox::clicked, handler);
  Connect(ui->btnSelectAll, &QPushButton::clicked, &TWizardLogic::btnSelectAllClick);
  Connect(ui->btnDeselect, &QPushButton::clicked, &TWizardLogic::btnDeselectClick);
  Connect(ui->btnRecover, &QPushButton::clicked, &TWizardLogic::btnRecoverClick);
  Connect(ui->btnRestart, &QPushButton::clicked, &TWizardLogic::btnRestartClick);
  Connect(ui->btnMainMenu, &QPushButton::clicked, &TWizardLogic::btnMainMenuClick);
  Connect(ui->btnOpenFolder, &QPushButton::clicked, &TWizardLogic::btnOpenFolderClick);
  connect(ui->cbDriveBox->lineEdit(), &QLineEdit::textEdited, this, &TfrmMain::DriveBoxEdited);
}

void TfrmMain::DriveBoxEdited(const QString& typed) {
  QLineEdit& edit = *ui->cbDriveBox->lineEdit();
  const int cursor = edit.cursorPosition();
  Logic.cbDriveBoxEdited(ToNative(typed));
  edit.setCursorPosition(cursor);
}

// A close during a scan ends the scan; the program ends once the scan's handler returns.
void TfrmMain::closeEvent(QCloseEvent* event) {
  Logic.FormClose();
  event->accept();
}

QWidget* TfrmMain::PageWidget(TWizardPage page) const {
  switch (page) {
    case TWizardPage::tsSelectDrive:
      return ui->tsSelectDrive;
    case TWizardPage::tsInProgress:
      return ui->tsInProgress;
    case TWizardPage::tsShowPhotos:
      return ui->tsShowPhotos;
    case TWizardPage::tsSavePhotos:
      return ui->tsSavePhotos;
  }
  return ui->tsSelectDrive;
}

void TfrmMain::ShowWizardPage(TWizardPage page) {
  ui->pcMain->setCurrentWidget(PageWidget(page));
}

TWizardPage TfrmMain::ActiveWizardPage() const {
  for (TWizardPage page : {TWizardPage::tsSelectDrive, TWizardPage::tsInProgress,
                           TWizardPage::tsShowPhotos, TWizardPage::tsSavePhotos}) {
    if (ui->pcMain->currentWidget() == PageWidget(page)) return page;
  }
  return TWizardPage::tsSelectDrive;
}

QWidget* TfrmMain::Control(TWizardControl control) const {
  switch (control) {
    case TWizardControl::cbDriveBox:
      return ui->cbDriveBox;
    case TWizardControl::txtOutputFolder:
      return ui->txtOutputFolder;
    case TWizardControl::btnRefresh:
      return ui->btnRefresh;
    case TWizardControl::btnBrowse:
      return ui->btnBrowse;
    case TWizardControl::btnScan:
      return ui->btnScan;
    case TWizardControl::btnStop:
      return ui->btnStop;
    case TWizardControl::lblScanStatus:
      return ui->lblScanStatus;
    case TWizardControl::tbAllPhotos:
      return ui->tbAllPhotos;
    case TWizardControl::lblPhotoCount:
      return ui->lblPhotoCount;
    case TWizardControl::btnSelectAll:
      return ui->btnSelectAll;
    case TWizardControl::btnDeselect:
      return ui->btnDeselect;
    case TWizardControl::btnRestart:
      return ui->btnRestart;
    case TWizardControl::btnRecover:
      return ui->btnRecover;
    case TWizardControl::btnMainMenu:
      return ui->btnMainMenu;
    case TWizardControl::gbRecovering:
      return ui->gbRecovering;
    case TWizardControl::lblRecoverSummary:
      return ui->lblRecoverSummary;
    case TWizardControl::btnOpenFolder:
      return ui->btnOpenFolder;
  }
  return nullptr;
}

void TfrmMain::SetText(TWizardControl control, const std::string& text) {
  QWidget* widget = Control(control);
  const QString shown = FromNative(text);
  if (auto* box = qobject_cast<QComboBox*>(widget)) {
    box->setEditText(shown);
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    edit->setText(shown);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(shown);
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(shown);
  } else if (auto* frame = qobject_cast<QGroupBox*>(widget)) {
    frame->setTitle(shown);
  }
}

std::string TfrmMain::Text(TWizardControl control) const {
  QWidget* widget = Control(control);
  if (auto* box = qobject_cast<QComboBox*>(widget)) return ToNative(box->currentText());
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return ToNative(edit->text());
  if (auto* label = qobject_cast<QLabel*>(widget)) return ToNative(label->text());
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return ToNative(button->text());
  if (auto* frame = qobject_cast<QGroupBox*>(widget)) return ToNative(frame->title());
  return {};
}

void TfrmMain::SetEnabled(TWizardControl control, bool enabled) {
  Control(control)->setEnabled(enabled);
}

bool TfrmMain::IsEnabled(TWizardControl control) const {
  return Control(control)->isEnabled();
}

void TfrmMain::ClearDriveItems() {
  ui->cbDriveBox->clear();
}

// The box selects its first item when it gets one; the choice and the text it had are put
// back, as the logic asks.
void TfrmMain::AddDriveItem(const std::string& caption, bool withIcon) {
  QComboBox& driveBox = *ui->cbDriveBox;
  const int chosen = driveBox.currentIndex();
  const QString shownText = driveBox.currentText();
  if (withIcon) {
    driveBox.addItem(ilIcons[0], FromNative(caption));
  } else {
    driveBox.addItem(FromNative(caption));
  }
  if (driveBox.currentIndex() != chosen) {
    driveBox.setCurrentIndex(chosen);
    driveBox.setEditText(shownText);
  }
}

void TfrmMain::SelectDriveItem(int index) {
  ui->cbDriveBox->setCurrentIndex(index);
}

int TfrmMain::SelectedDriveItem() const {
  return ui->cbDriveBox->currentIndex();
}

QTableWidget* TfrmMain::List(TWizardList list) const {
  return list == TWizardList::lvFoundFiles ? ui->lvFoundFiles : ui->lvRecovering;
}

// A new list starts at its first column, wherever the last one was scrolled to.
void TfrmMain::ClearList(TWizardList list) {
  List(list)->setRowCount(0);
  List(list)->scrollToTop();
  List(list)->horizontalScrollBar()->setValue(0);
}

void TfrmMain::AddListRow(TWizardList list, const std::vector<std::string>& texts) {
  QTableWidget& table = *List(list);
  const int row = table.rowCount();
  table.insertRow(row);
  SetListRow(list, static_cast<size_t>(row), texts);
}

void TfrmMain::SetListRow(TWizardList list, size_t row, const std::vector<std::string>& texts) {
  QTableWidget& table = *List(list);
  if (row >= static_cast<size_t>(table.rowCount())) return;
  for (size_t column = 0; column < texts.size(); ++column) {
    // A text cut short by its column shows whole as the cell's tooltip.
    auto* item = new QTableWidgetItem(FromNative(texts[column]));
    item->setToolTip(item->text());
    table.setItem(static_cast<int>(row), static_cast<int>(column), item);
  }
}

void TfrmMain::ScrollToLastRow(TWizardList list) {
  List(list)->scrollToBottom();
}

QProgressBar* TfrmMain::Bar(TWizardProgressBar bar) const {
  return bar == TWizardProgressBar::pbProgress ? ui->pbProgress : ui->pbRecoverProgress;
}

void TfrmMain::SetProgressRange(TWizardProgressBar bar, int32_t minimum, int32_t maximum) {
  Bar(bar)->setRange(minimum, maximum);
}

// A moving QProgressBar repaints at once, and with it every changed part of the window
// (the lists' new rows), which costs more than recovering a photo. Its repaint waits for
// the next processing of messages instead, like every other widget's.
void TfrmMain::SetProgressPosition(TWizardProgressBar bar, int32_t position) {
  QProgressBar& shown = *Bar(bar);
  if (position == shown.value()) return;
  shown.setUpdatesEnabled(false);
  shown.setValue(position);
  shown.setUpdatesEnabled(true);  // schedules the repaint
}

void TfrmMain::LetPendingMessagesRun() {
  QCoreApplication::processEvents();
}

void TfrmMain::HoldInput(const std::vector<TWizardControl>& open) {
  std::vector<QWidget*> widgets;
  for (TWizardControl control : open) widgets.push_back(Control(control));
  Gate.reset();
  Gate = std::make_unique<TInputGate>(*this, std::move(widgets));
}

void TfrmMain::ReleaseInput() {
  Gate.reset();
}

void TfrmMain::CloseWindow() {
  close();
}

// Queued on the window: work posted while it goes away is dropped with it.
void TfrmMain::PostToWindowThread(std::function<void()> work) {
  QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}
