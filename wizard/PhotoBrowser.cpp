// The photo page: thumbnails eight to a page, paged with the slider, ticked one by one or
// all at once. A find's picture is decoded from its temporary file while its page or a
// page next to it is on show, at the smallest scale that still fills its 105 by 105 image;
// the pages beside the page on show are decoded in the background (TThumbnailPages), so
// that turning to them shows their thumbnails at once.

#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>
#include <vector>

#include "picture/PhotoPage.h"
#include "scanner/CardReader.h"
#include "ui_frmMain.h"
#include "wizard/NativeText.h"
#include "wizard/ProgressTexts.h"
#include "wizard/frmMainWindow.h"

namespace {

constexpr int kThumbnailSide = 105;
// A drag of the slider that stays on one page this long shows that page's thumbnails;
// pages passed over faster are never decoded.
constexpr int kDragRestMilliseconds = 150;

// The embedded picture shown for a find that cannot be loaded.
const TJPEGImage& ErrorPicture() {
  static const TJPEGImage picture = [] {
    QFile resource(QStringLiteral(":/ErrorJPEG"));
    resource.open(QIODevice::ReadOnly);
    const QByteArray bytes = resource.readAll();
    TJPEGImage loaded;
    loaded.LoadFromMemory(reinterpret_cast<const uint8_t*>(bytes.constData()),
                          static_cast<size_t>(bytes.size()));
    return loaded;
  }();
  return picture;
}

// Stretched to fill the image control, as the control would stretch it.
QImage Stretched(const TDecodedPicture& decoded) {
  const QImage image(decoded.Rgb.data(), decoded.Width, decoded.Height, decoded.Width * 3,
                     QImage::Format_RGB888);
  // copy(): a picture that already has the size comes back sharing the decoded bytes.
  return image
      .scaled(kThumbnailSide, kThumbnailSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .copy();
}

// The picture as its image control shows it, as plain RGB rows.
TThumbnail ThumbnailOf(const TDecodedPicture& decoded) {
  const QImage image = Stretched(decoded).convertToFormat(QImage::Format_RGB888);
  TThumbnail thumbnail;
  thumbnail.Width = image.width();
  thumbnail.Height = image.height();
  const size_t rowBytes = size_t(image.width()) * 3;
  thumbnail.Rgb.resize(rowBytes * size_t(image.height()));
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(thumbnail.Rgb.data() + rowBytes * size_t(y), image.constScanLine(y), rowBytes);
  return thumbnail;
}

QPixmap PixmapOf(const TThumbnail& thumbnail) {
  const QImage image(thumbnail.Rgb.data(), thumbnail.Width, thumbnail.Height,
                     thumbnail.Width * 3, QImage::Format_RGB888);
  return QPixmap::fromImage(image);  // a copy: the thumbnail may go once shown
}

}  // namespace

// A temporary file that holds no JPEG, that is missing or unreadable (the store may have
// failed to write it), shows the error picture: one bad find never stops the others.
TJPEGImage TfrmMain::LoadThumbnail(const std::string& FileName) const {
  TJPEGImage picture;
  try {
    picture.LoadFromStoredFile(FileName);
  } catch (const std::exception&) {
    picture = ErrorPicture();
  }
  return picture;
}

// Only a few finds miss their temporary file (a full temporary folder): their bytes are
// kept in memory for the thumbnail.
TJPEGImage TfrmMain::LoadThumbnail(const TRecoveredFile& find) const {
  TBuffData photo;
  if (find.Stored || !ScannedCard || !ScannedCard->ReadFind(find, photo)) {
    return LoadThumbnail(find.FileName);
  }
  TJPEGImage picture;
  try {
    picture.LoadFromMemory(photo.data(), photo.size());
  } catch (const std::exception&) {
    picture = ErrorPicture();
  }
  return picture;
}

// The pictures are turned into thumbnails on the workers, as the page's pictures were
// always stretched while decoded side by side: one whose body cannot be decoded at all, an
// empty temporary file, or one too large for the page's memory shows the error picture; a
// truncated one shows what it holds. A finished thumbnail reaches this thread as a queued
// call, and shows if its page is still on show.
void TfrmMain::SetUpPhotoBrowser() {
  TThumbnailPagesSettings settings;
  settings.MinWidth = kThumbnailSide;
  settings.MinHeight = kThumbnailSide;
  settings.Finish = ThumbnailOf;
  settings.ErrorPicture = ErrorPicture();
  settings.SlotReady = [this](size_t page) {
    QMetaObject::invokeMethod(
        this,
        [this, page] {
          if (page == PageStart() / kPhotosPerPage) ShowThumbnails(Pages->Ready(page));
        },
        Qt::QueuedConnection);
  };
  Pages = std::make_unique<TThumbnailPages>(std::move(settings));
  DragRest = new QTimer(this);
  DragRest->setSingleShot(true);
  DragRest->setInterval(kDragRestMilliseconds);
  connect(DragRest, &QTimer::timeout, this, [this] { DecodePageOnShow(false); });
  connect(ui->tbAllPhotos, &QSlider::sliderReleased, this, [this] { DecodePageOnShow(true); });
}

// While the slider is dragged, a page shows what is ready of it and nothing is decoded
// for it until the drag rests there or ends; any other turn decodes what is missing
// before it returns.
void TfrmMain::ShowPage(size_t Start) {
  for (int slot = 0; slot < kPhotosPerPage; ++slot) {
    SlotCheckBoxes[slot]->hide();
    SlotImages[slot]->clear();
  }
  ShowPhotoCount();
  const size_t page = Start / kPhotosPerPage;
  if (RecoveredFiles.empty() || Start >= RecoveredFiles.size()) {
    Pages->Pass(page);
    return;
  }
  const size_t shown = std::min<size_t>(kPhotosPerPage, RecoveredFiles.size() - Start);
  for (size_t slot = 0; slot < shown; ++slot) {
    QCheckBox& checkBox = *SlotCheckBoxes[slot];
    checkBox.show();
    checkBox.setText(QStringLiteral("File") + QString::number(Start + slot));
  }
  if (ui->tbAllPhotos->isSliderDown()) {
    Pages->Pass(page);
    ShowThumbnails(Pages->Ready(page));
    DragRest->start();
  } else {
    DragRest->stop();
    ShowThumbnails(Pages->ShowAndWait(page));
  }
  ShowTicks(Start);
}

void TfrmMain::ShowThumbnails(const TPageThumbnails& thumbnails) {
  for (size_t slot = 0; slot < thumbnails.size() && slot < size_t(kPhotosPerPage); ++slot) {
    QLabel& image = *SlotImages[slot];
    if (thumbnails[slot] && image.pixmap().isNull() && !SlotCheckBoxes[slot]->isHidden())
      image.setPixmap(PixmapOf(*thumbnails[slot]));
  }
}

void TfrmMain::DecodePageOnShow(bool wait) {
  DragRest->stop();
  if (RecoveredFiles.empty()) return;
  const size_t page = PageStart() / kPhotosPerPage;
  if (wait) {
    ShowThumbnails(Pages->ShowAndWait(page));
  } else {
    Pages->Show(page);
    ShowThumbnails(Pages->Ready(page));
  }
}

// Set by the program: no click, so no tick changes.
void TfrmMain::ShowTicks(size_t Start) {
  for (size_t slot = 0; slot < kPhotosPerPage && Start + slot < RecoveredFiles.size(); ++slot) {
    SlotCheckBoxes[slot]->setChecked(RecoveredFiles[Start + slot].Selected);
  }
}

size_t TfrmMain::PageStart() const {
  return static_cast<size_t>(ui->tbAllPhotos->value()) * kPhotosPerPage;
}

void TfrmMain::tbAllPhotosChange(QObject*) {
  const auto position = static_cast<size_t>(ui->tbAllPhotos->value());
  if (position == LastPage) return;
  ShowPage(position * kPhotosPerPage);
  LastPage = position;
}

// The page on show is the slider's; each slider position is a page, the last one empty
// when the finds fill their pages exactly.
void TfrmMain::ShowPhotoCount() {
  const auto page = static_cast<size_t>(ui->tbAllPhotos->value()) + 1;
  const auto pages = static_cast<size_t>(ui->tbAllPhotos->maximum()) + 1;
  ui->lblPhotoCount->setText(FromNative(PhotoCountText(RecoveredFiles.size(), page, pages)));
}

void TfrmMain::TurnPage(int pages) {
  ui->tbAllPhotos->setValue(ui->tbAllPhotos->value() + pages);
}

// A click on a thumbnail ticks it like its check box; a double click (two clicks, so the
// tick comes back as it was) shows it larger; the wheel turns the pages.
bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  const auto slot = std::find(SlotImages.begin(), SlotImages.end(), watched) - SlotImages.begin();
  const bool onThumbnail = slot < kPhotosPerPage && SlotCheckBoxes[slot]->isVisible();
  switch (event->type()) {
    case QEvent::MouseButtonRelease: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (onThumbnail && mouse->button() == Qt::LeftButton &&
          SlotImages[slot]->rect().contains(mouse->position().toPoint())) {
        SlotCheckBoxes[slot]->click();
        return true;
      }
      break;
    }
    case QEvent::MouseButtonDblClick:
      if (onThumbnail && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        ShowLargerView(static_cast<int>(slot));
        return true;
      }
      break;
    case QEvent::Wheel:
      if (watched == ui->gbShowPhotos || slot < kPhotosPerPage) {
        // A notch is 120; touch pads send smaller steps, gathered until they make one.
        WheelTurned += static_cast<QWheelEvent*>(event)->angleDelta().y();
        const int notches = WheelTurned / 120;
        WheelTurned -= notches * 120;
        if (notches != 0) TurnPage(-notches);
        return true;
      }
      break;
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, event);
}

// Decoded from its temporary file as the thumbnails are, at the smallest scale that fills
// most of the screen, and shown with its own proportions; the error picture where the
// photo cannot be decoded.
void TfrmMain::ShowLargerView(int slot) {
  const size_t find = PageStart() + static_cast<size_t>(slot);
  if (find >= Thumbnails.size()) return;
  const QRect screen = this->screen()->availableGeometry();
  const QSize room = screen.size() * 9 / 10;
  QImage image;
  try {
    const TDecodedPicture decoded = Thumbnails[find].Decode(room.width(), room.height());
    image = QImage(decoded.Rgb.data(), decoded.Width, decoded.Height, decoded.Width * 3,
                   QImage::Format_RGB888)
                .copy();
  } catch (const std::exception&) {
    image = Stretched(ErrorPicture().Decode(kThumbnailSide, kThumbnailSide));
  }
  if (image.width() > room.width() || image.height() > room.height()) {
    image = image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  } else if (image.width() < room.width() / 3) {
    image = image.scaled(room / 3, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  auto* view = new QDialog(this);
  view->setObjectName(QStringLiteral("PhotoView"));
  view->setAttribute(Qt::WA_DeleteOnClose);
  view->setWindowTitle(QStringLiteral("File") + QString::number(find));
  auto* picture = new QLabel(view);
  picture->setObjectName(QStringLiteral("imgPhotoView"));
  picture->setPixmap(QPixmap::fromImage(image));
  auto* layout = new QVBoxLayout(view);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(picture);
  view->show();
}

void TfrmMain::SlotClicked(int slot) {
  const size_t find = PageStart() + static_cast<size_t>(slot);
  if (find < RecoveredFiles.size()) {
    RecoveredFiles[find].Selected = SlotCheckBoxes[slot]->isChecked();
  }
}

void TfrmMain::cbFile1Click(QObject*) {
  SlotClicked(0);
}
void TfrmMain::cbfile2Click(QObject*) {
  SlotClicked(1);
}
void TfrmMain::cbfile3Click(QObject*) {
  SlotClicked(2);
}
void TfrmMain::cbfile4Click(QObject*) {
  SlotClicked(3);
}
void TfrmMain::cbfile5Click(QObject*) {
  SlotClicked(4);
}
void TfrmMain::cbfile6Click(QObject*) {
  SlotClicked(5);
}
void TfrmMain::cbfile7Click(QObject*) {
  SlotClicked(6);
}
void TfrmMain::cbfile8Click(QObject*) {
  SlotClicked(7);
}

// The page on show changes only in its ticks, so only its check boxes are set again:
// drawing its eight photos anew would decode each of them in full a second time.
void TfrmMain::SetEveryTick(bool selected) {
  if (RecoveredFiles.empty()) return;
  for (TRecoveredFile& find : RecoveredFiles) find.Selected = selected;
  ShowTicks(PageStart());
}

void TfrmMain::btnSelectAllClick(QObject*) {
  SetEveryTick(true);
}
void TfrmMain::btnDeselectClick(QObject*) {
  SetEveryTick(false);
}
