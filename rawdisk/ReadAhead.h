#pragma once
// TReadAhead: reads one run of sectors on a thread of its own, into a buffer of its own,
// while its owner works through what it already holds. The run is read in pieces, so that
// a read that is no longer wanted ends after the piece under way.

#include <atomic>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

#include "rawdisk/VolumeAccess.h"

// What one read ahead gave: sectors [First, ReadEnd) were read and lie from Data on; when
// Failed, the piece [ReadEnd, FailedEnd) could not be read and nothing after it was tried.
struct TAheadRead {
  int64_t First = 0;
  int64_t ReadEnd = 0;
  bool Failed = false;
  int64_t FailedEnd = 0;
  const uint8_t* Data = nullptr;

  bool Holds(int64_t sector) const { return sector >= First && sector < ReadEnd; }
};

// The volume is only ever used by one thread at a time: the owner calls it itself only
// after Finish() or Cancel(), and starts no read ahead while it does.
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
  // Waits for the run under way to end, and tells what it read; a run that raised raises
  // here, in the owner's thread. Nothing is held when no run was started.
  const TAheadRead& Finish();
  // Ends the run under way after its current piece and drops whatever is held.
  void Cancel();
  // The first sector of the run started last, held or under way; -1 when there is none.
  int64_t RunStart() const { return Result.Data ? Result.First : -1; }

 private:
  void ReadRun(int64_t end);
  void Join();

  TVolumeAccess& Volume;
  TDriveNumber Drive;
  int32_t BytesPerSector;
  std::vector<uint8_t> Bytes;
  int64_t Piece;
  std::thread Reader;
  bool Running = false;
  std::atomic<bool> CancelRequested{false};
  // Written by the reader thread only while it runs; read by the owner after the join.
  TAheadRead Result;
  std::exception_ptr Raised;
};
