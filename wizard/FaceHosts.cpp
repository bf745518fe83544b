#include "wizard/FaceHosts.h"

#include <algorithm>
#include <string>

#include "wizard/ProgressTexts.h"

namespace {

constexpr std::chrono::milliseconds kBetweenWords{250};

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

// The bar starts empty: the last scan left it full.
void TFaceScanProgress::Start(int64_t volumeBytes) {
  VolumeBytes = volumeBytes;
  Started = TClock::now();
  ToldOnce = false;
  TFaceProgressBar::SetPosition(0);
  Face.SetText(TWizardControl::lblScanStatus, ScanProgressText(0, VolumeBytes, 0));
}

// The bar counts sectors (in units the scanner chose) from its minimum, the second sector,
// to its maximum, the last: the share of the bar is the share of the volume read.
void TFaceScanProgress::SetPosition(int32_t value) {
  TFaceProgressBar::SetPosition(value);
  const int32_t maximum = Max();
  if (maximum <= 0 || VolumeBytes <= 0) return;
  const TClock::time_point now = TClock::now();
  // Words that change more often than this cannot be read, and each change is a repaint.
  if (value < maximum && ToldOnce && now - Told < kBetweenWords) return;
  Told = now;
  ToldOnce = true;
  const double share = std::clamp(static_cast<double>(value) / maximum, 0.0, 1.0);
  const auto read = static_cast<int64_t>(share * static_cast<double>(VolumeBytes));
  const double seconds = std::chrono::duration<double>(now - Started).count();
  Face.SetText(TWizardControl::lblScanStatus, ScanProgressText(read, VolumeBytes, seconds));
}

void TFaceFoundFilesList::AddRow(const TFoundRow& row, const TRecoveredFile& find) {
  std::string foundIn = row.FoundIn;
  if (find.Damage != TFindDamage::None) {
    foundIn += std::string(" (damaged: ") + DamageText(find.Damage) + ")";
  } else if (find.Pieces.size() > 1) {
    foundIn += " (" + PiecesText(find.Pieces) + ")";
  }
  Face.AddListRow(TWizardList::lvFoundFiles, {row.FileNumber, row.PhotoType, foundIn, row.FileSize});
}

void TFaceFoundFilesList::ScrollToLastRow() {
  Face.ScrollToLastRow(TWizardList::lvFoundFiles);
}

void TFaceRecoveringList::AddRow(size_t findIndex, const TRecoveredPhoto& photo) {
  std::string name = photo.Path;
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
}

void TFaceRecoveringList::ScrollToLastRow() {
  Face.ScrollToLastRow(TWizardList::lvRecovering);
}

TFaceMessagePump::TFaceMessagePump(TWizardFace& face, const std::chrono::milliseconds& interval)
    : Face(face), Interval(interval), LastRun(std::chrono::steady_clock::now()) {}

void TFaceMessagePump::Poll() {
  const auto now = std::chrono::steady_clock::now();
  if (now - LastRun < Interval) return;
  Face.LetPendingMessagesRun();
  LastRun = std::chrono::steady_clock::now();
}
