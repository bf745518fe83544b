// The photo page: thumbnails eight to a page, paged with the slider, ticked one by one or
// all at once. A find's picture is decoded from its temporary file only while its page is
// on show, at the smallest scale that still fills its 105 by 105 image.

#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QSlider>

#include <algorithm>
#include <future>
#include <vector>

#include "scanner/CardReader.h"
#include "ui_frmMain.h"
#include "wizard/frmMainWindow.h"

namespace {

constexpr int kSlotsPerPage = 8;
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
  return image.scaled(kThumbnailSide, kThumbnailSide, Qt::IgnoreAspectRatio,
                      Qt::SmoothTransformation).copy();
}

// The picture as its image control shows it. One whose body cannot be decoded at all, or
// an empty temporary file, shows the error picture; a truncated one shows what it holds.
// Touches no widget, so the pictures of a page can be decoded side by side.
QImage ThumbnailImage(const TJPEGImage& picture) {
  try {
    return Stretched(picture.Decode(kThumbnailSide, kThumbnailSide));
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
  for (int slot = 0; slot < kSlotsPerPage; ++slot) {
    SlotCheckBoxes[slot]->hide();
    SlotImages[slot]->clear();
  }
  if (RecoveredFiles.empty() || Start >= RecoveredFiles.size()) return;
  const size_t shown = std::min<size_t>(kSlotsPerPage, RecoveredFiles.size() - Start);
  // A page's photos may be tens of megabytes each: they are decoded side by side.
  ErrorPicture();  // loaded here, before any decoding may need it
  std::vector<std::future<QImage>> images;
  for (size_t find = Start; find < Start + shown && find < Thumbnails.size(); ++find) {
    images.push_back(std::async(std::launch::async, ThumbnailImage, std::cref(Thumbnails[find])));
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
  for (size_t slot = 0; slot < kSlotsPerPage && Start + slot < RecoveredFiles.size(); ++slot) {
    SlotCheckBoxes[slot]->setChecked(RecoveredFiles[Start + slot].Selected);
  }
}

size_t TfrmMain::PageStart() const {
  return static_cast<size_t>(ui->tbAllPhotos->value()) * kSlotsPerPage;
}

void TfrmMain::tbAllPhotosChange(QObject*) {
  const int position = ui->tbAllPhotos->value();
  if (position == LastPage) return;
  ShowPage(static_cast<size_t>(position) * kSlotsPerPage);
  LastPage = static_cast<uint16_t>(position);
}

void TfrmMain::SlotClicked(int slot) {
  const size_t find = PageStart() + static_cast<size_t>(slot);
  if (find < RecoveredFiles.size()) {
    RecoveredFiles[find].Selected = SlotCheckBoxes[slot]->isChecked();
  }
}

void TfrmMain::cbFile1Click(QObject*) { SlotClicked(0); }
void TfrmMain::cbfile2Click(QObject*) { SlotClicked(1); }
void TfrmMain::cbfile3Click(QObject*) { SlotClicked(2); }
void TfrmMain::cbfile4Click(QObject*) { SlotClicked(3); }
void TfrmMain::cbfile5Click(QObject*) { SlotClicked(4); }
void TfrmMain::cbfile6Click(QObject*) { SlotClicked(5); }
void TfrmMain::cbfile7Click(QObject*) { SlotClicked(6); }
void TfrmMain::cbfile8Click(QObject*) { SlotClicked(7); }

// The page on show changes only in its ticks, so only its check boxes are set again:
// drawing its eight photos anew would decode each of them in full a second time.
void TfrmMain::SetEveryTick(bool selected) {
  if (RecoveredFiles.empty()) return;
  for (TRecoveredFile& find : RecoveredFiles) find.Selected = selected;
  ShowTicks(PageStart());
}

void TfrmMain::btnSelectAllClick(QObject*) { SetEveryTick(true); }
void TfrmMain::btnDeselectClick(QObject*) { SetEveryTick(false); }
