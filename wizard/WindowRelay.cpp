#include "wizard/WindowRelay.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <utility>

namespace {

// The relay whose work runs on this thread, if any: only the work's own polls hand the
// window its turn, not those of the threads it started (a read ahead) or of the opening.
thread_local const TWindowRelay* WorkingFor = nullptr;

}  // namespace

// What the work's thread and the window's thread share; the turns posted to the window keep
// it alive, as they may run after the relay is gone.
struct TWindowRelay::TShared {
  std::mutex Lock;
  std::condition_variable Changed;
  std::deque<std::function<void()>> Calls;  // told by the work, not yet made
  uint64_t Asked = 0;                       // the work's turns asked for so far
  uint64_t Answered = 0;                    // the turns the window has taken of them
  bool TurnPosted = false;                  // a turn waits among the window's messages
  bool Done = false;                        // the work has ended
  bool Abandoned = false;                   // the window's side failed: nothing waits for it

  // On the window's thread: the calls told so far, in their order.
  void MakeTheCallsTold() {
    std::deque<std::function<void()>> calls;
    {
      const std::lock_guard<std::mutex> hold(Lock);
      calls.swap(Calls);
    }
    for (auto& call : calls) call();
  }

  // The turns asked for up to `asked` are taken: the work goes on.
  void Answer(uint64_t asked) {
    const std::lock_guard<std::mutex> hold(Lock);
    Answered = std::max(Answered, asked);
    Changed.notify_all();
  }

  // A turn that came as a message: from the window's loop, or from a loop of the system's
  // (a menu open, the window moved) in which the relay's own loop does not run. The
  // messages are running already.
  void TakeTurnFromMessage() {
    uint64_t asked = 0;
    {
      const std::lock_guard<std::mutex> hold(Lock);
      TurnPosted = false;
      asked = Asked;
    }
    MakeTheCallsTold();
    Answer(asked);
  }
};

class TWindowRelay::TRelayPump : public TMessagePump {
 public:
  TRelayPump(TWindowRelay& relay, TMessagePump& windowPump,
             const std::chrono::milliseconds& interval)
      : Relay(relay), WindowPump(windowPump), Interval(interval) {}

 protected:
  void Poll() override {
    if (!Relay.Beside) return WindowPump.PollWhileWaiting();
    if (WorkingFor != &Relay) return;
    if (std::chrono::steady_clock::now() - LastTurn < Interval) return;
    Relay.AwaitWindowsTurn();
    LastTurn = std::chrono::steady_clock::now();
  }

 private:
  TWindowRelay& Relay;
  TMessagePump& WindowPump;
  const std::chrono::milliseconds& Interval;
  std::chrono::steady_clock::time_point LastTurn{};
};

TWindowRelay::TWindowRelay(TWizardFace& face, TMessagePump& windowPump, bool beside,
                           const std::chrono::milliseconds& interval)
    : Face(face),
      Beside(beside),
      Shared(std::make_shared<TShared>()),
      WorkPump(std::make_unique<TRelayPump>(*this, windowPump, interval)) {}

TWindowRelay::~TWindowRelay() = default;

TMessagePump& TWindowRelay::Pump() {
  return *WorkPump;
}

void TWindowRelay::Run(const std::function<void()>& work) {
  if (Beside) {
    RunBeside(work);
  } else {
    work();
  }
}

void TWindowRelay::Tell(std::function<void()> call) {
  if (!Beside) return call();
  const std::lock_guard<std::mutex> hold(Shared->Lock);
  if (!Shared->Abandoned) Shared->Calls.push_back(std::move(call));
}

// The window takes a turn whenever the work asks for one, and answers its messages by
// itself in between. A failure on the window's side leaves the work to end without it.
void TWindowRelay::RunBeside(const std::function<void()>& work) {
  TShared& shared = *Shared;
  {
    const std::lock_guard<std::mutex> hold(shared.Lock);
    shared.Done = false;
    shared.Abandoned = false;
  }
  std::exception_ptr failure;
  std::thread worker([&] {
    WorkingFor = this;
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    WorkingFor = nullptr;
    bool post = false;
    {
      const std::lock_guard<std::mutex> hold(shared.Lock);
      shared.Done = true;
      post = !std::exchange(shared.TurnPosted, true);
      shared.Changed.notify_all();
    }
    // What the work told last is shown also while a loop of the system's holds the window.
    if (post) Face.PostToWindowThread([shared = Shared] { shared->TakeTurnFromMessage(); });
  });
  try {
    std::unique_lock<std::mutex> lock(shared.Lock);
    while (!shared.Done) {
      shared.Changed.wait_for(lock, kAnswerEvery,
                              [&] { return shared.Done || shared.Asked > shared.Answered; });
      if (shared.Done) break;
      const uint64_t asked = shared.Asked;
      lock.unlock();
      shared.MakeTheCallsTold();
      Face.LetPendingMessagesRun();
      shared.Answer(asked);
      lock.lock();
    }
  } catch (...) {
    {
      const std::lock_guard<std::mutex> hold(shared.Lock);
      shared.Abandoned = true;
      shared.Calls.clear();
      shared.Changed.notify_all();
    }
    worker.join();
    throw;
  }
  worker.join();
  shared.MakeTheCallsTold();
  if (failure) std::rethrow_exception(failure);
}

// From the work's thread: its turn is asked for twice, of the relay's loop and by a message
// to the window, and whichever comes first lets the work go on.
void TWindowRelay::AwaitWindowsTurn() {
  const std::shared_ptr<TShared> shared = Shared;
  std::unique_lock<std::mutex> lock(shared->Lock);
  if (shared->Abandoned) return;
  const uint64_t turn = ++shared->Asked;
  const bool post = !std::exchange(shared->TurnPosted, true);
  shared->Changed.notify_all();
  lock.unlock();
  if (post) Face.PostToWindowThread([shared] { shared->TakeTurnFromMessage(); });
  lock.lock();
  shared->Changed.wait(lock, [&] { return shared->Answered >= turn || shared->Abandoned; });
}

void TRelayedProgressBar::SetMax(int32_t value) {
  Maximum = value;
  Relay.Tell([this, value] { Shown.SetMax(value); });
}

void TRelayedProgressBar::SetMin(int32_t value) {
  Relay.Tell([this, value] { Shown.SetMin(value); });
}

void TRelayedProgressBar::SetPosition(int32_t value) {
  {
    const std::lock_guard<std::mutex> hold(Lock);
    Latest = value;
    if (std::exchange(Queued, true)) return;
  }
  Relay.Tell([this] {
    int32_t latest = 0;
    {
      const std::lock_guard<std::mutex> hold(Lock);
      latest = Latest;
      Queued = false;
    }
    Shown.SetPosition(latest);
  });
}

void TRelayedProgressBar::SearchingForPieces(size_t done, size_t total) {
  Relay.Tell([this, done, total] { Shown.SearchingForPieces(done, total); });
}

void TRelayedFoundFilesList::AddRow(const TFoundRow& row, const TRecoveredFile& find) {
  Relay.Tell([this, row, find] { Shown.AddRow(row, find); });
}

void TRelayedFoundFilesList::UpdateRow(size_t index, const TFoundRow& row,
                                       const TRecoveredFile& find) {
  Relay.Tell([this, index, row, find] { Shown.UpdateRow(index, row, find); });
}

void TRelayedFoundFilesList::ScrollToLastRow() {
  Relay.Tell([this] { Shown.ScrollToLastRow(); });
}

void TRelayedRecoveringList::AddRow(size_t findIndex, const TRecoveredPhoto& photo) {
  Relay.Tell([this, findIndex, photo] { Shown.AddRow(findIndex, photo); });
}

void TRelayedRecoveringList::ScrollToLastRow() {
  Relay.Tell([this] { Shown.ScrollToLastRow(); });
}
