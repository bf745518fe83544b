#include "rawdisk/ReadAhead.h"

#include <algorithm>
#include <cstring>

namespace {

// A run is read in this many pieces: a read that is no longer wanted ends after one of them
// (5 MiB of the scanner's window), and each costs the reader a wake-up.
constexpr int64_t kPiecesPerRun = 8;

// How long a wait goes on before the owner's thread is let to do its own work once more.
constexpr std::chrono::milliseconds kWaitingBeat{20};

}  // namespace

TReadAhead::TReadAhead(TVolumeAccess& volume, TDriveNumber drive, int32_t bytesPerSector,
                       int64_t capacity)
    : Volume(volume),
      Drive(drive),
      BytesPerSector(bytesPerSector),
      Bytes(std::make_unique_for_overwrite<uint8_t[]>(
          static_cast<size_t>(capacity * bytesPerSector))),
      Capacity(capacity),
      Piece(std::max<int64_t>(1, (capacity + kPiecesPerRun - 1) / kPiecesPerRun)) {}

TReadAhead::~TReadAhead() {
  Cancel();
}

void TReadAhead::Start(int64_t first, int64_t end) {
  CancelRequested = true;
  Join();
  Raised = nullptr;
  end = std::min<int64_t>(end, first + Capacity);
  // What the last run read from `first` on is kept, moved to the front, and not read again.
  int64_t kept = first;
  if (Data && Result.First <= first && first < Result.ReadEnd) {
    kept = std::min(Result.ReadEnd, end);
    std::memmove(Bytes.get(), SectorBytes(first),
                 static_cast<size_t>((kept - first) * BytesPerSector));
  }
  Result = TAheadRead{};
  Data = nullptr;
  if (end <= first) return;
  First = first;
  Data = Bytes.get();
  Result = TAheadRead{first, kept, false, kept, Data};
  NoteRead(kept, kept == end);
  if (kept == end) return;
  Running = true;
  Reader = std::thread([this, end] {
    try {
      ReadRun(end);
    } catch (...) {
      Raised = std::current_exception();
    }
    NoteRead(Result.ReadEnd, true);
  });
}

void TReadAhead::ReadRun(int64_t end) {
  while (Result.ReadEnd < end && !CancelRequested.load(std::memory_order_relaxed)) {
    const int64_t start = Result.ReadEnd;
    const int64_t count = std::min(Piece, end - start);
    uint8_t* destination = Bytes.get() + (start - First) * BytesPerSector;
    if (!Volume.ReadSectors(Drive, static_cast<uint32_t>(start), static_cast<uint32_t>(count),
                            destination)) {
      Result.Failed = true;
      Result.FailedEnd = start + count;
      return;
    }
    Result.ReadEnd = start + count;
    NoteRead(Result.ReadEnd, false);
  }
}

void TReadAhead::NoteRead(int64_t readEnd, bool ended) {
  {
    const std::lock_guard<std::mutex> lock(Guard);
    Progress = readEnd;
    Ended = ended;
  }
  Progressed.notify_all();
}

int64_t TReadAhead::WaitUntilRead(int64_t sector) {
  if (!Data) return -1;
  std::unique_lock<std::mutex> lock(Guard);
  const auto readEnough = [&] { return Progress >= sector || Ended; };
  if (!WhileWaiting) {
    Progressed.wait(lock, readEnough);
    return Progress;
  }
  while (!Progressed.wait_for(lock, kWaitingBeat, readEnough)) {
    lock.unlock();
    WhileWaiting();
    lock.lock();
  }
  return Progress;
}

void TReadAhead::Join() {
  if (Running) Reader.join();
  Running = false;
  CancelRequested = false;
}

const TAheadRead& TReadAhead::Finish() {
  Join();
  if (Raised) {
    const std::exception_ptr raised = Raised;
    Raised = nullptr;
    Result = TAheadRead{};
    Data = nullptr;
    std::rethrow_exception(raised);
  }
  return Result;
}

void TReadAhead::Cancel() {
  CancelRequested = true;
  Join();
  Raised = nullptr;
  Result = TAheadRead{};
  Data = nullptr;
}
