// The photo page: thumbnails eight to a page, paged with the slider, ticked one by one or
// all at once. A find's picture is decoded from its temporary file only while its page is
// on show, at the smallest scale that still fills its 105 by 105 image.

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
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <future>
#include <vector>

#include "picture/PhotoPage.h"
#include "scanner/CardReader.h"
#include "ui_frmMain.h"
#include "wizard/NativeText.h"
#include "wizard/ProgressTexts.h"
#include "wizard/frmMainWindow.h"

namespace {

constexpr int kThumbnailSide = 105;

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

// The picture as its image control shows it. One whose body cannot be decoded at all, or
// an empty temporary file, or one too large for the page's memory, shows the error picture;
// a truncated one shows what it holds. Touches no widget, so the pictures of a page can be
// decoded side by side, sharing the page's memory.
QImage ThumbnailImage(const TJPEGImage& picture, TPageMemory& page) {
  try {
    return Stretched(picture.Decode(kThumbnailSide, kThumbnailSide, page));
  } catch (const std::exception&) {
    return Stretched(ErrorPicture().Decode(kThumbnailSide, kThumbnailSide));
  }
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

void TfrmMain::ShowPage(size_t Start) {
  for (int slot = 0; slot < kPhotosPerPage; ++slot) {
    SlotCheckBoxes[slot]->hide();
    SlotImages[slot]->clear();
  }
  ShowPhotoCount();
  if (RecoveredFiles.empty() || Start >= RecoveredFiles.size()) return;
  const size_t shown = std::min<size_t>(kPhotosPerPage, RecoveredFiles.size() - Start);
  // A page's photos may be tens of megabytes each: they are decoded side by side.
  ErrorPicture();  // loaded here, before any decoding may need it
  TPageMemory page(kPageMemoryBudget);
  std::vector<std::future<QImage>> images;
  for (size_t find = Start; find < Start + shown && find < Thumbnails.size(); ++find) {
    images.push_back(std::async(std::launch::async, ThumbnailImage, std::cref(Thumbnails[find]),
                                std::ref(page)));
  }
  for (size_t slot = 0; slot < shown; ++slot) {
    const size_t find = Start + slot;
    QCheckBox& checkBox = *SlotCheckBoxes[slot];
    checkBox.show();
    if (slot < images.size()) SlotImages[slot]->setPixmap(QPixmap::fromImage(images[slot].get()));
    checkBox.setText(QStringLiteral("File") + QString::number(find));
  }
  ShowTicks(Start);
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
