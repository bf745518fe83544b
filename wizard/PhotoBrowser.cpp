// The photo page: thumbnails eight to a page, paged with the slider, ticked one by one or
// all at once. A find's picture is decoded from its temporary file only while its page is
// on show, at the smallest scale that still fills its 105 by 105 image.

#include <algorithm>
#include <future>
#include <vector>

#include "picture/PhotoPage.h"
#include "scanner/CardReader.h"
#include "wizard/ErrorPicture.h"
#include "wizard/ProgressTexts.h"
#include "wizard/WizardLogic.h"

namespace {

constexpr int kThumbnailSide = 105;

// The picture as its image shows it, before the face stretches it. One whose body cannot
// be decoded at all, or an empty temporary file, or one too large for the page's memory,
// shows the error picture; a truncated one shows what it holds. Touches no face, so the
// pictures of a page can be decoded side by side, sharing the page's memory.
TDecodedPicture ThumbnailPicture(const TJPEGImage& picture, TPageMemory& page) {
  TDecodedPicture decoded;
  try {
    decoded = picture.Decode(kThumbnailSide, kThumbnailSide, page);
  } catch (const std::exception&) {
    decoded = ErrorPicture().Decode(kThumbnailSide, kThumbnailSide);
  }
  // The page's memory is given back at once: a decode still waiting for its share must not
  // wait on pictures the face has not taken yet.
  decoded.PageShare = {};
  return decoded;
}

}  // namespace

// A temporary file that holds no JPEG, that is missing or unreadable (the store may have
// failed to write it), shows the error picture: one bad find never stops the others.
TJPEGImage TWizardLogic::LoadThumbnail(const std::string& FileName) const {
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
TJPEGImage TWizardLogic::LoadThumbnail(const TRecoveredFile& find) const {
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

void TWizardLogic::ShowPage(size_t Start) {
  for (int slot = 1; slot <= kPhotosPerPage; ++slot) Face.HideSlot(slot);
  ShowPhotoCount();
  if (RecoveredFiles.empty() || Start >= RecoveredFiles.size()) return;
  const size_t shown = std::min<size_t>(kPhotosPerPage, RecoveredFiles.size() - Start);
  // A page's photos may be tens of megabytes each: they are decoded side by side.
  ErrorPicture();  // loaded here, before any decoding may need it
  TPageMemory page(kPageMemoryBudget);
  std::vector<std::future<TDecodedPicture>> pictures;
  for (size_t find = Start; find < Start + shown && find < Thumbnails.size(); ++find) {
    pictures.push_back(std::async(std::launch::async, ThumbnailPicture,
                                  std::cref(Thumbnails[find]), std::ref(page)));
  }
  for (size_t slot = 0; slot < shown; ++slot) {
    const size_t find = Start + slot;
    const int number = static_cast<int>(slot) + 1;
    Face.ShowSlot(number, "File" + std::to_string(find), RecoveredFiles[find].Selected);
    if (slot < pictures.size()) Face.SetSlotPicture(number, pictures[slot].get());
  }
}

// Set by the program: no click, so no tick changes.
void TWizardLogic::ShowTicks(size_t Start) {
  for (size_t slot = 0; slot < kPhotosPerPage && Start + slot < RecoveredFiles.size(); ++slot) {
    Face.SetSlotTick(static_cast<int>(slot) + 1, RecoveredFiles[Start + slot].Selected);
  }
}

size_t TWizardLogic::PageStart() const {
  return static_cast<size_t>(Face.SliderPosition()) * kPhotosPerPage;
}

void TWizardLogic::tbAllPhotosChange() {
  Run([this] {
    const auto position = static_cast<size_t>(Face.SliderPosition());
    if (position == LastPage) return;
    ShowPage(position * kPhotosPerPage);
    LastPage = position;
  });
}

// The page on show is the slider's; each slider position is a page, the last one empty
// when the finds fill their pages exactly.
void TWizardLogic::ShowPhotoCount() {
  const auto page = static_cast<size_t>(Face.SliderPosition()) + 1;
  const auto pages = static_cast<size_t>(Face.SliderMaximum()) + 1;
  Face.SetText(TWizardControl::lblPhotoCount, PhotoCountText(RecoveredFiles.size(), page, pages));
}

// The face does not call back for a position the logic sets: the page is turned here.
void TWizardLogic::TurnPage(int pages) {
  const int wanted = Face.SliderPosition() + pages;
  Face.SetSliderPosition(std::clamp(wanted, 0, Face.SliderMaximum()));
  tbAllPhotosChange();
}

void TWizardLogic::gbShowPhotosWheel(int angle) {
  Run([this, angle] {
    // A notch is 120; touch pads send smaller steps, gathered until they make one.
    WheelTurned += angle;
    const int notches = WheelTurned / 120;
    WheelTurned -= notches * 120;
    if (notches != 0) TurnPage(-notches);
  });
}

// Decoded from its temporary file as the thumbnails are, at the smallest scale that fills
// most of the screen; the error picture where the photo cannot be decoded.
void TWizardLogic::imgPreviewDblClick(int slot) {
  Run([this, slot] {
    const size_t find = PageStart() + static_cast<size_t>(slot - 1);
    if (slot < 1 || slot > kPhotosPerPage || find >= Thumbnails.size()) return;
    const TPictureRoom room = Face.LargerViewRoom();
    TDecodedPicture picture;
    try {
      picture = Thumbnails[find].Decode(room.Width, room.Height);
    } catch (const std::exception&) {
      picture = ErrorPicture().Decode(kThumbnailSide, kThumbnailSide);
    }
    Face.ShowLargerView("File" + std::to_string(find), picture);
  });
}

void TWizardLogic::SlotClicked(int slot) {
  Run([this, slot] {
    const size_t find = PageStart() + static_cast<size_t>(slot - 1);
    if (find < RecoveredFiles.size()) RecoveredFiles[find].Selected = Face.SlotTicked(slot);
  });
}

void TWizardLogic::cbFile1Click() {
  SlotClicked(1);
}
void TWizardLogic::cbfile2Click() {
  SlotClicked(2);
}
void TWizardLogic::cbfile3Click() {
  SlotClicked(3);
}
void TWizardLogic::cbfile4Click() {
  SlotClicked(4);
}
void TWizardLogic::cbfile5Click() {
  SlotClicked(5);
}
void TWizardLogic::cbfile6Click() {
  SlotClicked(6);
}
void TWizardLogic::cbfile7Click() {
  SlotClicked(7);
}
void TWizardLogic::cbfile8Click() {
  SlotClicked(8);
}

// The page on show changes only in its ticks, so only its check boxes are set again:
// drawing its eight photos anew would decode each of them in full a second time.
void TWizardLogic::SetEveryTick(bool selected) {
  Run([this, selected] {
    if (RecoveredFiles.empty()) return;
    for (TRecoveredFile& find : RecoveredFiles) find.Selected = selected;
    ShowTicks(PageStart());
  });
}

void TWizardLogic::btnSelectAllClick() {
  SetEveryTick(true);
}
void TWizardLogic::btnDeselectClick() {
  SetEveryTick(false);
}
