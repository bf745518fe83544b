#pragma once
// TReadAhead: reads one run of sectors on a thread of its own, into a buffer of its own,
// while its owner works through what it already holds. The run is read in pieces: the owner
// may take each piece as soon as it is read, and a run that is no longer wanted ends after
// the piece under way.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "rawdisk/VolumeAccess.h"

// What one run gave: sectors [First, ReadEnd) were read and lie from Data on; when Failed,
// the piece [ReadEnd, FailedEnd) could not be read and nothing after it was tried.
struct TAheadRead {
  int64_t First = 0;
  int64_t ReadEnd = 0;
  bool Failed = false;
  int64_t FailedEnd = 0;
  const uint8_t* Data = nullptr;
};

// The volume is only ever used by one thread at a time: the owner calls it itself only
// after Finish() or Cancel(), and starts no run while it does.
class TReadAhead {
 public:
  // `capacity` is the most sectors one run may have.
  TReadAhead(TVolumeAccess& volume, TDriveNumber drive, int32_t bytesPerSector, int64_t capacity);
  ~TReadAhead();
  TReadAhead(const TReadAhead&) = delete;
  TReadAhead& operator=(const TReadAhead&) = delete;

  // Starts reading sectors [first, end) (at most `capacity` of them). What the run before
  // read of them is kept and not read again; the rest of it is dropped.
  void Start(int64_t first, int64_t end);
  // The first sector of the run started last, under way or ended; -1 when there is none.
  int64_t RunStart() const { return Data ? First : -1; }
  // Where sector `sector` of the run lies in memory.
  const uint8_t* SectorBytes(int64_t sector) const {
    return Data + (sector - First) * BytesPerSector;
  }
  // Called again and again, at least every few hundredths of a second, while the owner waits
  // for the run: the owner's thread may answer its window meanwhile.
  void SetWhileWaiting(std::function<void()> whileWaiting) { WhileWaiting = std::move(whileWaiting); }
  // Waits until the run has read up to `sector` or has ended; the end of what it read.
  // Sectors up to that end may be taken at once, while the run goes on.
  int64_t WaitUntilRead(int64_t sector);
  // Waits for the run to end, and tells what it read; a run that raised raises here, in the
  // owner's thread. Nothing is held when no run was started.
  const TAheadRead& Finish();
  // Ends the run under way after its current piece and drops whatever is held.
  void Cancel();

 private:
  void ReadRun(int64_t end);
  void NoteRead(int64_t readEnd, bool ended);
  void Join();

  TVolumeAccess& Volume;
  std::function<void()> WhileWaiting;
  TDriveNumber Drive;
  int32_t BytesPerSector;
  // Not cleared when made: every byte of it is read into before it is taken.
  std::unique_ptr<uint8_t[]> Bytes;
  int64_t Capacity;
  int64_t Piece;
  // The run started last: set before its thread starts, fixed while it runs.
  int64_t First = 0;
  const uint8_t* Data = nullptr;

  std::thread Reader;
  bool Running = false;
  std::atomic<bool> CancelRequested{false};
  // Where the reader has got to, told under Guard.
  std::mutex Guard;
  std::condition_variable Progressed;
  int64_t Progress = 0;
  bool Ended = true;
  // Written by the reader thread only while it runs; read by the owner after the join.
  TAheadRead Result;
  std::exception_ptr Raised;
};
