// The photo page: thumbnails eight to a page, paged with the slider, ticked one by one or
// all at once. A find's picture is decoded from its temporary file while its page or a
// page next to it is on show, at the smallest scale that still fills its 105 by 105 image;
// the pages beside the page on show are decoded in the background (TThumbnailPages), so
// that turning to them shows their thumbnails at once.

#include <algorithm>
#include <vector>

#include "picture/PhotoPage.h"
#include "scanner/CardReader.h"
#include "wizard/ErrorPicture.h"
#include "wizard/FaceHosts.h"
#include "wizard/ProgressTexts.h"
#include "wizard/StretchedPicture.h"
#include "wizard/WizardLogic.h"

namespace {

constexpr int kThumbnailSide = 105;
// A drag of the slider that stays on one page this long shows that page's thumbnails;
// pages passed over faster are never decoded.
constexpr int kDragRestMilliseconds = 150;

// The picture as its image shows it: stretched to the image's size.
TThumbnail ThumbnailOf(const TDecodedPicture& decoded) {
  return StretchedPicture(decoded, kThumbnailSide, kThumbnailSide);
}

TDecodedPicture PictureOf(const TThumbnail& thumbnail) {
  TDecodedPicture picture;
  picture.Width = thumbnail.Width;
  picture.Height = thumbnail.Height;
  picture.Rgb = thumbnail.Rgb;
  return picture;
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

// The pictures are turned into thumbnails on the workers, stretched while decoded side by
// side: one whose body cannot be decoded at all, an empty temporary file, or one too large
// for the page's memory shows the error picture; a truncated one shows what it holds. A
// finished thumbnail reaches the window's thread as posted work, and shows if its page is
// still on show.
void TWizardLogic::SetUpPhotoBrowser() {
  TThumbnailPagesSettings settings;
  settings.MinWidth = kThumbnailSide;
  settings.MinHeight = kThumbnailSide;
  settings.Finish = ThumbnailOf;
  settings.ErrorPicture = ErrorPicture();
  settings.SlotReady = [this](size_t page) {
    Face.PostToWindowThread([this, page] {
      if (page == PageStart() / kPhotosPerPage) ShowThumbnails(Pages->Ready(page));
    });
  };
  Pages = std::make_unique<TThumbnailPages>(std::move(settings));
}

// While the slider is dragged, a page shows what is ready of it and nothing is decoded for
// it until the drag rests there or ends; any other turn decodes what is missing before it
// returns.
void TWizardLogic::ShowPage(size_t Start) {
  for (int slot = 1; slot <= kPhotosPerPage; ++slot) Face.HideSlot(slot);
  SlotsShown = 0;
  SlotPictured.fill(false);
  ShowPhotoCount();
  const size_t page = Start / kPhotosPerPage;
  if (RecoveredFiles.empty() || Start >= RecoveredFiles.size()) {
    Pages->Pass(page);
    return;
  }
  const size_t shown = std::min<size_t>(kPhotosPerPage, RecoveredFiles.size() - Start);
  for (size_t slot = 0; slot < shown; ++slot) {
    const size_t find = Start + slot;
    Face.ShowSlot(static_cast<int>(slot) + 1, "File" + std::to_string(find),
                  RecoveredFiles[find].Selected);
    Face.MarkSlot(static_cast<int>(slot) + 1, FindNote(RecoveredFiles[find]));
  }
  SlotsShown = shown;
  if (Face.SliderDragging()) {
    Pages->Pass(page);
    ShowThumbnails(Pages->Ready(page));
    Face.StartSliderRestTimer(kDragRestMilliseconds);
  } else {
    Face.StopSliderRestTimer();
    ShowThumbnails(Pages->ShowAndWait(page));
  }
}

void TWizardLogic::ShowThumbnails(const TPageThumbnails& thumbnails) {
  for (size_t slot = 0; slot < thumbnails.size() && slot < SlotsShown; ++slot) {
    if (!thumbnails[slot] || SlotPictured[slot]) continue;
    Face.SetSlotPicture(static_cast<int>(slot) + 1, PictureOf(*thumbnails[slot]));
    SlotPictured[slot] = true;
  }
}

void TWizardLogic::DecodePageOnShow(bool wait) {
  Face.StopSliderRestTimer();
  if (RecoveredFiles.empty()) return;
  const size_t page = PageStart() / kPhotosPerPage;
  if (wait) {
    ShowThumbnails(Pages->ShowAndWait(page));
  } else {
    Pages->Show(page);
    ShowThumbnails(Pages->Ready(page));
  }
}

void TWizardLogic::tbAllPhotosRested() {
  Run([this] { DecodePageOnShow(false); });
}

void TWizardLogic::tbAllPhotosReleased() {
  Run([this] { DecodePageOnShow(true); });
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
  std::string text = PhotoCountText(RecoveredFiles.size(), page, pages);
  if (!StoppedEarly.empty()) text += ". " + StoppedEarly;
  Face.SetText(TWizardControl::lblPhotoCount, text);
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
    const std::string note = FindNote(RecoveredFiles[find]);
    Face.ShowLargerView("File" + std::to_string(find) + (note.empty() ? "" : " (" + note + ")"),
                        picture);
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
