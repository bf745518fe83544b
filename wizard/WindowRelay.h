#pragma once
// Long work (the scan, the recovery) beside the window. On a system whose menus and window
// moves run loops of their own (Win32), work that runs on the window's thread stands still
// for as long as a menu is open: the loop does not return to it. There the work runs on a
// thread of its own, and what it tells its hosts (the bar, the lists) is carried to the
// window's thread in the order it was told, at each of the work's polls of its pump, also
// from inside such a loop. Elsewhere the work runs on the window's thread and its hosts are
// told at once.
//
// The work waits at each poll until the window has taken its turn: what it told is shown and
// the waiting messages (a click on "Stop") have run before it goes on, as on the window's
// thread. Meanwhile the window also answers by itself, at least every kAnswerEvery, while
// the work is busy elsewhere (a slow card's read).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "scanner/PhotoRecovery.h"
#include "scanner/ScanHost.h"
#include "wizard/WizardFace.h"

class TWindowRelay {
 public:
  static constexpr std::chrono::milliseconds kAnswerEvery{10};

  // `beside`: the work runs on a thread of its own. `interval`: how often the work's polls
  // hand the window its turn at most, as the face's message pump does.
  TWindowRelay(TWizardFace& face, TMessagePump& windowPump, bool beside,
               const std::chrono::milliseconds& interval);
  ~TWindowRelay();
  TWindowRelay(const TWindowRelay&) = delete;
  TWindowRelay& operator=(const TWindowRelay&) = delete;

  // Runs `work` to its end, beside the window or on its thread, and returns once everything
  // it told has been shown. What `work` raises is raised here, on the window's thread.
  void Run(const std::function<void()>& work);
  // From the work: `call` is made on the window's thread, after every call told before it.
  void Tell(std::function<void()> call);
  // The pump the work is given: its polls hand the window its turn.
  TMessagePump& Pump();

 private:
  struct TShared;
  class TRelayPump;
  // Called by the work's pump: waits until the window has taken its turn.
  void AwaitWindowsTurn();
  void RunBeside(const std::function<void()>& work);

  TWizardFace& Face;
  const bool Beside;
  std::shared_ptr<TShared> Shared;  // shared with the turns posted to the window's thread
  std::unique_ptr<TRelayPump> WorkPump;
};

// A host's bar as the work sees it: its range at once, its moves carried to the window. A
// position not yet shown is replaced by a newer one rather than queued behind it.
class TRelayedProgressBar : public TProgressBar {
 public:
  TRelayedProgressBar(TWindowRelay& relay, TProgressBar& shown) : Relay(relay), Shown(shown) {}
  void SetMax(int32_t value) override;
  void SetMin(int32_t value) override;
  void SetPosition(int32_t value) override;
  int32_t Max() const override { return Maximum; }
  void SearchingForPieces(size_t done, size_t total) override;

 private:
  TWindowRelay& Relay;
  TProgressBar& Shown;
  int32_t Maximum = 0;
  std::mutex Lock;  // guards Latest and Queued, which the window's thread takes
  int32_t Latest = 0;
  bool Queued = false;
};

class TRelayedFoundFilesList : public TFoundFilesList {
 public:
  TRelayedFoundFilesList(TWindowRelay& relay, TFoundFilesList& shown)
      : Relay(relay), Shown(shown) {}
  void AddRow(const TFoundRow& row, const TRecoveredFile& find) override;
  void UpdateRow(size_t index, const TFoundRow& row, const TRecoveredFile& find) override;
  void ScrollToLastRow() override;

 private:
  TWindowRelay& Relay;
  TFoundFilesList& Shown;
};

class TRelayedRecoveringList : public TRecoveringList {
 public:
  TRelayedRecoveringList(TWindowRelay& relay, TRecoveringList& shown)
      : Relay(relay), Shown(shown) {}
  void AddRow(size_t findIndex, const TRecoveredPhoto& photo) override;
  void ScrollToLastRow() override;

 private:
  TWindowRelay& Relay;
  TRecoveringList& Shown;
};
