#pragma once
// The face's controls in the roles the scanner and the recovery ask of their host: a
// progress bar, the found-files list, the recovery list and "let pending messages run".

#include <chrono>
#include <cstdint>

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
  int32_t Position() const { return Current; }

 protected:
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
// time left, told again whenever the bar moves (at most four times a second).
class TFaceScanProgress : public TFaceProgressBar {
 public:
  explicit TFaceScanProgress(TWizardFace& face)
      : TFaceProgressBar(face, TWizardProgressBar::pbProgress) {}
  // A new scan of a volume of `volumeBytes`: the clock starts now.
  void Start(int64_t volumeBytes);
  void SetPosition(int32_t value) override;

 private:
  using TClock = std::chrono::steady_clock;
  int64_t VolumeBytes = 0;
  TClock::time_point Started;
  TClock::time_point Told;
  bool ToldOnce = false;
};

// "File Number", "Photo Type", "Found In", "File Size"; a damaged find says why after where
// it was found: "RAW (damaged: unreadable sectors)".
class TFaceFoundFilesList : public TFoundFilesList {
 public:
  explicit TFaceFoundFilesList(TWizardFace& face) : Face(face) {}
  void AddRow(const TFoundRow& row, const TRecoveredFile& find) override;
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

 private:
  TWizardFace& Face;
};

// Lets the face's waiting messages run at most once in `interval`: the pump is called for
// every byte of a recovery, and processing messages costs far more than that.
class TFaceMessagePump : public TMessagePump {
 public:
  TFaceMessagePump(TWizardFace& face, const std::chrono::milliseconds& interval);

 protected:
  void Poll() override;

 private:
  TWizardFace& Face;
  const std::chrono::milliseconds& Interval;
  std::chrono::steady_clock::time_point LastRun;
};
