// The photo page of the Qt window: the slider, the eight thumbnails with their check boxes,
// the photo seen larger, and the mouse over the thumbnails.

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

#include "picture/PhotoPage.h"
#include "ui_frmMain.h"
#include "wizard/qt/NativeText.h"
#include "wizard/qt/frmMainWindow.h"

namespace {

constexpr int kThumbnailSide = 105;

QImage ImageOf(const TDecodedPicture& picture) {
  // copy(): the image must not share the decoded bytes, which go with the picture.
  return QImage(picture.Rgb.data(), picture.Width, picture.Height, picture.Width * 3,
                QImage::Format_RGB888)
      .copy();
}

}  // namespace

void TfrmMain::SetSliderRange(int minimum, int maximum) {
  const QSignalBlocker quiet(ui->tbAllPhotos);
  ui->tbAllPhotos->setRange(minimum, maximum);
}

void TfrmMain::SetSliderPosition(int position) {
  const QSignalBlocker quiet(ui->tbAllPhotos);
  ui->tbAllPhotos->setValue(position);
}

int TfrmMain::SliderPosition() const {
  return ui->tbAllPhotos->value();
}

int TfrmMain::SliderMaximum() const {
  return ui->tbAllPhotos->maximum();
}

bool TfrmMain::SliderDragging() const {
  return ui->tbAllPhotos->isSliderDown();
}

void TfrmMain::StartSliderRestTimer(int milliseconds) {
  SliderRest->start(milliseconds);
}

void TfrmMain::StopSliderRestTimer() {
  SliderRest->stop();
}

// A state set by the program is no click: `clicked` is not emitted by setChecked.
void TfrmMain::ShowSlot(int slot, const std::string& caption, bool ticked) {
  QCheckBox& checkBox = *SlotCheckBoxes.at(slot - 1);
  checkBox.setText(FromNative(caption));
  checkBox.setChecked(ticked);
  checkBox.show();
}

// Stretched to fill the image, as the image control would stretch it.
void TfrmMain::SetSlotPicture(int slot, const TDecodedPicture& picture) {
  const QImage stretched = ImageOf(picture).scaled(kThumbnailSide, kThumbnailSide,
                                                   Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  SlotImages.at(slot - 1)->setPixmap(QPixmap::fromImage(stretched));
}

void TfrmMain::HideSlot(int slot) {
  SlotCheckBoxes.at(slot - 1)->hide();
  SlotImages.at(slot - 1)->clear();
  MarkSlot(slot, "");
}

// A red "!" in the image's top right corner; the image's tooltip says why.
void TfrmMain::SetUpSlotMarks() {
  constexpr int kMarkSide = 18;
  for (size_t slot = 0; slot < SlotImages.size(); ++slot) {
    auto* mark = new QLabel(QStringLiteral("!"), SlotImages[slot]);
    mark->setObjectName(QStringLiteral("imgMark%1").arg(slot + 1));
    mark->setAlignment(Qt::AlignCenter);
    mark->setStyleSheet(QStringLiteral(
        "background: #c00000; color: white; font-weight: bold; border: 1px solid white;"));
    mark->setGeometry(kThumbnailSide - kMarkSide - 2, 2, kMarkSide, kMarkSide);
    // Clicks and the tooltip are the image's.
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    mark->hide();
    SlotMarks[slot] = mark;
  }
}

void TfrmMain::MarkSlot(int slot, const std::string& note) {
  SlotMarks.at(slot - 1)->setVisible(!note.empty());
  SlotImages.at(slot - 1)->setToolTip(FromNative(note));
}

void TfrmMain::SetSlotTick(int slot, bool ticked) {
  SlotCheckBoxes.at(slot - 1)->setChecked(ticked);
}

bool TfrmMain::SlotTicked(int slot) const {
  return SlotCheckBoxes.at(slot - 1)->isChecked();
}

TPictureRoom TfrmMain::LargerViewRoom() const {
  const QSize room = screen()->availableGeometry().size() * 9 / 10;
  return {room.width(), room.height()};
}

// Shown with its own proportions: shrunk to the room, or grown to a third of it when it is
// smaller than that (the error picture).
void TfrmMain::ShowLargerView(const std::string& caption, const TDecodedPicture& picture) {
  const TPictureRoom room = LargerViewRoom();
  const QSize roomSize(room.Width, room.Height);
  QImage image = ImageOf(picture);
  if (image.width() > room.Width || image.height() > room.Height) {
    image = image.scaled(roomSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  } else if (image.width() < room.Width / 3) {
    image = image.scaled(roomSize / 3, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  auto* view = new QDialog(this);
  view->setObjectName(QStringLiteral("PhotoView"));
  view->setAttribute(Qt::WA_DeleteOnClose);
  view->setWindowTitle(FromNative(caption));
  auto* shown = new QLabel(view);
  shown->setObjectName(QStringLiteral("imgPhotoView"));
  shown->setPixmap(QPixmap::fromImage(image));
  auto* layout = new QVBoxLayout(view);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(shown);
  view->show();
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
        Logic.imgPreviewDblClick(static_cast<int>(slot) + 1);
        return true;
      }
      break;
    case QEvent::Wheel:
      if (watched == ui->gbShowPhotos || slot < kPhotosPerPage) {
        Logic.gbShowPhotosWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
        return true;
      }
      break;
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, event);
}
