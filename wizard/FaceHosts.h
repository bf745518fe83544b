#pragma once
// The face's controls in the roles the scanner and the recovery ask of their host: a
// progress bar, the found-files list, the recovery list and "let pending messages run".

#include <chrono>
#include <cstdint>
#include <thread>
#include <utility>

#include "scanner/PhotoRecovery.h"
#include "scanner/ScanHost.h"
#include "wizard/WizardFace.h"

// A bar of the face. It keeps what it was told, so that the face hears only of changes: the
// scanner moves its bar far more often than the bar's position changes.
class TFaceProgressBar : public TProgressBar {
 public:
  TFaceProgressBar(TWizardFace& face, TWizardProgressBar bar) : Face(face), Bar(bar) {}
  void SetMax(int32_t value) override;
  void SetMin(int32_t value) override;
  void SetPosition(int32_t value) override;
  int32_t Max() const override { return Maximum; }
  int32_t Min() const { return Minimum; }
  int32_t Position() const { return Current; }

 protected:
  // Shows an empty bar and forgets what the face was told: the next range and position are
  // told whatever they are.
  void Empty();

  TWizardFace& Face;

 private:
  TWizardProgressBar Bar;
  // Until the first call of each, the face's bar may show anything: it is told the first
  // range and the first position whatever they are.
  bool RangeTold = false;
  bool PositionTold = false;
  int32_t Minimum = 0;
  int32_t Maximum = 100;
  int32_t Current = 0;
};

// The scan's bar with the words under it: what has been read of how much, the speed and the
// time left. Both are told together, from the same position, whenever the bar moves by a
// thousandth of its range and when it reaches its end, so the words never lag the bar.
class TFaceScanProgress : public TFaceProgressBar {
 public:
  explicit TFaceScanProgress(TWizardFace& face)
      : TFaceProgressBar(face, TWizardProgressBar::pbProgress) {}
  // The card is being opened: an empty bar, and words that say so.
  void Opening();
  // A new scan of a volume of `volumeBytes`: the clock starts now.
  void Start(int64_t volumeBytes);
  void SetPosition(int32_t value) override;
  // The bar fills once more as the photos are searched, and the words say what for.
  void SearchingForPieces(size_t done, size_t total) override;
  // How much of the volume the scan had read at the last position it gave.
  int64_t ReadBytes() const;
  int64_t VolumeSize() const { return VolumeBytes; }

 private:
  using TClock = std::chrono::steady_clock;
  int64_t BytesAt(int32_t position) const;

  int64_t VolumeBytes = 0;
  TClock::time_point Started;
  bool ToldOnce = false;
  int32_t Reached = 0;  // the last position the scan gave, told or not
};

// What a find's user should know of it beyond its picture: "damaged: unreadable sectors",
// "put together from 2 pieces"; empty for a photo found whole in one run.
std::string FindNote(const TRecoveredFile& find);

// "File Number", "Photo Type", "Found In", "File Size"; a damaged find says why after where
// it was found: "RAW (damaged: unreadable sectors)", and a photo put together from pieces
// says so: "RAW (put together from 2 pieces)".
class TFaceFoundFilesList : public TFoundFilesList {
 public:
  explicit TFaceFoundFilesList(TWizardFace& face) : Face(face) {}
  void AddRow(const TFoundRow& row, const TRecoveredFile& find) override;
  void UpdateRow(size_t index, const TFoundRow& row, const TRecoveredFile& find) override;
  void ScrollToLastRow() override;

 private:
  TWizardFace& Face;
};

// "File #" and "File Name"; a photo that could not be recovered whole says so plainly.
class TFaceRecoveringList : public TRecoveringList {
 public:
  explicit TFaceRecoveringList(TWizardFace& face) : Face(face) {}
  void AddRow(size_t findIndex, const TRecoveredPhoto& photo) override;
  void ScrollToLastRow() override;
  // Rows added since the last call: the photos a recovery wrote.
  size_t TakeRowCount() { return std::exchange(Rows, 0); }

 private:
  TWizardFace& Face;
  size_t Rows = 0;
};

// Lets the face's waiting messages run at most once in `interval`: the pump is called for
// every byte of a recovery, and processing messages costs far more than that. Only on the
// thread that made it, the window's: a card is opened on a thread of its own.
class TFaceMessagePump : public TMessagePump {
 public:
  TFaceMessagePump(TWizardFace& face, const std::chrono::milliseconds& interval);

 protected:
  void Poll() override;

 private:
  TWizardFace& Face;
  const std::chrono::milliseconds& Interval;
  std::chrono::steady_clock::time_point LastRun;
  std::thread::id WindowThread = std::this_thread::get_id();
};
