#pragma once
// The scanner's whole contract with the window that hosts it: a progress bar, the
// found-files list and "let pending window messages run". The wizard adapts its widgets
// to these; the headless tool and the tests adapt their own.

#include <cstddef>
#include <cstdint>
#include <string>

#include "RecoveredFiles.h"

class TProgressBar {
 public:
  virtual ~TProgressBar() = default;
  virtual void SetMax(int32_t value) = 0;
  virtual void SetMin(int32_t value) = 0;
  virtual void SetPosition(int32_t value) = 0;
  virtual int32_t Max() const = 0;
  // Once every sector was read: the card is searched for the rest of photos that broke off,
  // `done` of `total` steps so far. The position stays that of the last sector read.
  virtual void SearchingForPieces(size_t /*done*/, size_t /*total*/) {}
};

// A bar for hosts that show no progress.
class TSilentProgressBar : public TProgressBar {
 public:
  void SetMax(int32_t value) override { Maximum = value; }
  void SetMin(int32_t) override {}
  void SetPosition(int32_t) override {}
  int32_t Max() const override { return Maximum; }

 private:
  int32_t Maximum = 0;
};

// One row of the found-files list: "File Number", "Photo Type", "Found In", "File Size".
struct TFoundRow {
  std::string FileNumber;
  std::string PhotoType;
  std::string FoundIn;
  std::string FileSize;
};

class TFoundFilesList {
 public:
  virtual ~TFoundFilesList() = default;
  // Adds a row at the end; `find` is the record behind it, for hosts that show more.
  virtual void AddRow(const TFoundRow& row, const TRecoveredFile& find) = 0;
  // Shows the row at `index` (0 for the first added) anew: a photo put together, or a find
  // cut short, once the whole card was read.
  virtual void UpdateRow(size_t index, const TFoundRow& row, const TRecoveredFile& find) = 0;
  virtual void ScrollToLastRow() = 0;
};

// "Let pending window messages run", called at every step of the long loops. The call
// itself is an inline count; the host is asked to poll only once in kCallsPerPoll calls,
// and decides there whether enough time has passed to process its messages.
class TMessagePump {
 public:
  static constexpr uint64_t kCallsPerPoll = 1000;

  virtual ~TMessagePump() = default;

  // Counts `steps` calls at once, for a loop that took that many steps in bulk.
  void LetPendingMessagesRun(uint64_t steps = 1) {
    Calls += steps;
    if (Calls >= NextPoll) {
      NextPoll = Calls + kCallsPerPoll;
      Poll();
    }
  }

  uint64_t CallCount() const { return Calls; }

  // Lets the host decide at once whether its messages are due, without counting a step:
  // for waits, whose number depends on how fast the volume reads.
  void PollWhileWaiting() { Poll(); }

 protected:
  virtual void Poll() = 0;

 private:
  uint64_t Calls = 0;
  uint64_t NextPoll = 0;
};

// A pump for hosts without window messages.
class TNoMessagePump : public TMessagePump {
 protected:
  void Poll() override {}
};
