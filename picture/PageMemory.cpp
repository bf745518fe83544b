/*
 * A fixed byte budget is shared among decodes that may run at once. Take blocks until the budget
 * has room, then returns a share whose grant gives its bytes back when the last copy is dropped,
 * waking any waiters. The state lives behind a shared_ptr held by the TPageMemory and by each
 * grant.
 */
#include "picture/PageMemory.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

struct TPageMemory::TState {
  explicit TState(size_t budget) : Budget(budget) {}

  void GiveBack(size_t bytes) {
    {
      std::lock_guard<std::mutex> lock(Mutex);
      InUse -= bytes;
    }
    // The notify comes after unlocking, and every waiter is woken, since the freed bytes may fit
    // several of them.
    Freed.notify_all();
  }

  const size_t Budget;
  std::mutex Mutex;
  std::condition_variable Freed;
  size_t InUse = 0;
};

// The state is shared, so a share outlives the TPageMemory it was taken from safely.
struct TPageMemory::TShare::TGrant {
  TGrant(std::shared_ptr<TState> state, size_t bytes) : State(std::move(state)), Bytes(bytes) {}
  ~TGrant() { State->GiveBack(Bytes); }
  TGrant(const TGrant&) = delete;
  TGrant& operator=(const TGrant&) = delete;

  std::shared_ptr<TState> State;
  size_t Bytes;
};

size_t TPageMemory::TShare::Bytes() const {
  return FGrant ? FGrant->Bytes : 0;
}

void TPageMemory::TShare::ShrinkTo(size_t bytes) {
  if (!FGrant || bytes >= FGrant->Bytes) return;
  const size_t freed = FGrant->Bytes - bytes;
  // Bytes is lowered first, so the grant's destructor later returns only the rest. For example, a
  // 100-byte share shrunk to 60 returns 40 now and 60 later.
  FGrant->Bytes = bytes;
  FGrant->State->GiveBack(freed);
}

TPageMemory::TPageMemory(size_t budget) : FState(std::make_shared<TState>(budget)) {}

size_t TPageMemory::Budget() const {
  return FState->Budget;
}

size_t TPageMemory::InUse() const {
  std::lock_guard<std::mutex> lock(FState->Mutex);
  return FState->InUse;
}

TPageMemory::TShare TPageMemory::Take(size_t bytes) {
  if (bytes > FState->Budget)
    throw std::logic_error("a share larger than the page's whole budget would wait forever");
  std::unique_lock<std::mutex> lock(FState->Mutex);
  FState->Freed.wait(lock, [&] { return FState->InUse + bytes <= FState->Budget; });
  FState->InUse += bytes;
  lock.unlock();
  try {
    return TShare(std::make_shared<TShare::TGrant>(FState, bytes));
  } catch (...) {
    // If making the grant throws, the bytes already counted are returned so InUse does not stay
    // raised.
    FState->GiveBack(bytes);
    throw;
  }
}
