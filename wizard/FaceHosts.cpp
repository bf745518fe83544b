/*
 * Fits the wizard face's controls to the host roles the scanner and the recovery call. The
 * progress bar remembers its range and position and forwards only changes. The scan bar also thins
 * position updates to steps of about a thousandth of its range and derives the byte, speed and
 * time-left text from each told position. The list hosts build row texts with damage and piece
 * notes. The message pump runs pending window messages only on its own thread and no more often
 * than its interval.
 */
#include "wizard/FaceHosts.h"

#include <algorithm>
#include <string>

#include "wizard/ProgressTexts.h"

namespace {

// The bar and its words move in steps of this share of the bar: often enough to look
// smooth, seldom enough to cost nothing beside the reading.
constexpr int64_t kStepsAcrossTheBar = 1000;

}  // namespace

void TFaceProgressBar::SetMax(int32_t value) {
  if (RangeTold && value == Maximum) return;
  RangeTold = true;
  Maximum = value;
  Face.SetProgressRange(Bar, Minimum, Maximum);
}

void TFaceProgressBar::SetMin(int32_t value) {
  if (RangeTold && value == Minimum) return;
  RangeTold = true;
  Minimum = value;
  Face.SetProgressRange(Bar, Minimum, Maximum);
}

void TFaceProgressBar::SetPosition(int32_t value) {
  if (PositionTold && value == Current) return;
  PositionTold = true;
  Current = value;
  Face.SetProgressPosition(Bar, value);
}

// The Told flags are cleared after the face is set, so a later SetMax(100) or SetPosition(0) is
// still passed on even though it equals the cached default.
void TFaceProgressBar::Empty() {
  Minimum = 0;
  Maximum = 100;
  Current = 0;
  Face.SetProgressRange(Bar, Minimum, Maximum);
  Face.SetProgressPosition(Bar, Current);
  RangeTold = false;
  PositionTold = false;
}

void TFaceScanProgress::Opening() {
  Empty();
  VolumeBytes = 0;
  Reached = 0;
  Face.SetText(TWizardControl::lblScanStatus, "Opening the card...");
}

// The bar starts empty: the last scan left it full.
void TFaceScanProgress::Start(int64_t volumeBytes) {
  VolumeBytes = volumeBytes;
  Started = TClock::now();
  ToldOnce = false;
  Reached = 0;
  // This calls the base class directly so the throttling in this class's SetPosition cannot
  // swallow the reset.
  TFaceProgressBar::SetPosition(0);
  Face.SetText(TWizardControl::lblScanStatus, ScanProgressText(0, VolumeBytes, 0));
}

// The bar counts sectors (in units the scanner chose) from its minimum, the second sector,
// to its maximum, the last: the share of the bar is the share of the volume read.
int64_t TFaceScanProgress::BytesAt(int32_t position) const {
  const int32_t maximum = Max();
  if (maximum <= 0) return 0;
  const double share = std::clamp(static_cast<double>(position) / maximum, 0.0, 1.0);
  // Example: Max 1000, position 250, volume 32,000,000,000 bytes gives share 0.25, so
  // 8,000,000,000 bytes.
  return static_cast<int64_t>(share * static_cast<double>(VolumeBytes));
}

int64_t TFaceScanProgress::ReadBytes() const {
  return BytesAt(Reached);
}

void TFaceScanProgress::SetPosition(int32_t value) {
  // Reached is stored before the throttle, so ReadBytes reflects the latest position even when it
  // is not shown.
  Reached = value;
  const int32_t maximum = Max();
  // Example: range 0..1,000,000 gives a step of 1000. Any range under 1000 gives a step of 1, so
  // every change is told.
  const int64_t step = std::max<int64_t>(1, (int64_t{maximum} - Min()) / kStepsAcrossTheBar);
  const int64_t moved = int64_t{value} - Position();
  // The first position and the maximum always pass, so the bar and its text always reach the end.
  if (ToldOnce && value != maximum && moved < step && moved > -step) return;
  ToldOnce = true;
  TFaceProgressBar::SetPosition(value);
  // With no range or no volume size, the text is left as it was.
  if (maximum <= 0 || VolumeBytes <= 0) return;
  const double seconds = std::chrono::duration<double>(TClock::now() - Started).count();
  Face.SetText(TWizardControl::lblScanStatus,
               ScanProgressText(BytesAt(value), VolumeBytes, seconds));
}

void TFaceScanProgress::SearchingForPieces(size_t done, size_t total) {
  const int64_t span = int64_t{Max()} - Min();
  TFaceProgressBar::SetPosition(
      static_cast<int32_t>(Min() + span * static_cast<int64_t>(done) / static_cast<int64_t>(total)));
  Face.SetText(TWizardControl::lblScanStatus, PiecesSearchText(done, total));
}

std::string FindNote(const TRecoveredFile& find) {
  // Damage takes precedence, so a damaged photo in pieces shows only its damage.
  if (find.Damage != TFindDamage::None) return std::string("damaged: ") + DamageText(find.Damage);
  return PiecesText(find.Pieces);
}

namespace {

std::vector<std::string> FoundRowTexts(const TFoundRow& row, const TRecoveredFile& find) {
  std::string foundIn = row.FoundIn;
  const std::string note = FindNote(find);
  if (!note.empty()) foundIn += " (" + note + ")";
  return {row.FileNumber, row.PhotoType, foundIn, row.FileSize};
}

}  // namespace

void TFaceFoundFilesList::AddRow(const TFoundRow& row, const TRecoveredFile& find) {
  Face.AddListRow(TWizardList::lvFoundFiles, FoundRowTexts(row, find));
}

void TFaceFoundFilesList::UpdateRow(size_t index, const TFoundRow& row,
                                    const TRecoveredFile& find) {
  Face.SetListRow(TWizardList::lvFoundFiles, index, FoundRowTexts(row, find));
}

void TFaceFoundFilesList::ScrollToLastRow() {
  Face.ScrollToLastRow(TWizardList::lvFoundFiles);
}

void TFaceRecoveringList::AddRow(size_t findIndex, const TRecoveredPhoto& photo) {
  std::string name = photo.Path;
  // The first matching case wins. The pieces note is shown only when none of the damage or
  // incomplete notes applies.
  if (photo.Damage == TFindDamage::UnreadableSectors) {
    name += "  (damaged: parts of this photo could not be read from the card)";
  } else if (!photo.Whole) {
    name += "  (incomplete: only part of this photo could be kept)";
  } else if (photo.Damage == TFindDamage::RestUnreadable) {
    name += "  (damaged: this photo breaks off part way; the rest of it lay on sectors the card "
            "could not read)";
  } else if (photo.Damage == TFindDamage::BrokenOff) {
    name += "  (damaged: this photo breaks off part way; the rest of it was not found on the "
            "card)";
  } else if (photo.Pieces.size() > 1) {
    name += "  (" + PiecesText(photo.Pieces) + ")";
  }
  Face.AddListRow(TWizardList::lvRecovering, {std::to_string(findIndex), name});
  // Counted so that TakeRowCount can report how many photos a recovery wrote.
  ++Rows;
}

void TFaceRecoveringList::ScrollToLastRow() {
  Face.ScrollToLastRow(TWizardList::lvRecovering);
}

TFaceMessagePump::TFaceMessagePump(TWizardFace& face, const std::chrono::milliseconds& interval)
    : Face(face), Interval(interval), LastRun(std::chrono::steady_clock::now()) {}

void TFaceMessagePump::Poll() {
  // Calls from any other thread return without pumping.
  if (std::this_thread::get_id() != WindowThread) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - LastRun < Interval) return;
  Face.LetPendingMessagesRun();
  // The time is taken after the messages have run, so the interval counts from the end of slow
  // message handling.
  LastRun = std::chrono::steady_clock::now();
}
