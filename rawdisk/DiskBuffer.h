#pragma once
// TDiskBuffer: reads of any length at any byte offset of one volume, served from a large
// window of whole, consecutive sectors. Each sector is read once as the window moves on:
// sectors the moved window shares with what was held before are kept, and the sectors
// after the window may be read ahead on a thread of their own.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "rawdisk/DiruruzuzError.h"
#include "rawdisk/ReadAhead.h"
#include "rawdisk/UnreadableRanges.h"
#include "rawdisk/VolumeAccess.h"

// Raised when a volume cannot be read at all: it could not be opened, or it reports no
// sector size. The message names the drive and the reason.
class EDriveUnreadable : public EDiruruzuzError {
 public:
  using EDiruruzuzError::EDiruruzuzError;
};

// A stretch of the window: `Available` bytes from `Data` on are the volume's bytes from
// the asked offset on (0 when the offset lies past the volume's last sector).
struct TWindowView {
  const uint8_t* Data = nullptr;
  int64_t Available = 0;
};

// How a disk buffer reads its windows.
struct TWindowReading {
  // Sectors that a moved window shares with those held from earlier windows are kept, not
  // read again. Off, every move reads the whole new window: kept for measuring only.
  bool KeepHeldSectors = true;
  // The sectors after the held ones are read on a thread of their own while the caller
  // works through the window; the window itself changes only when a request misses it.
  bool ReadAhead = false;
};

// Invariant between operations: byte i of Held is byte HeldStart * BytesPerSector + i of the
// volume, or 0 where that sector is in Unreadable; the window lies within the held sectors.
//
// A window whose read fails is read around its bad areas as disk-rescue tools do: forward
// in blocks, skipping ahead in growing steps after each failed block, then back into what
// was skipped from the readable edges inwards, within a budget of failed reads per window.
// A sector found unreadable is not asked for again. When the device stops answering
// altogether (it no longer reads a sector it read before, nor any sector further on), no
// read is made any more and every sector from the failure on is unreadable.
class TDiskBuffer {
 public:
  // When reading ahead, `whileWaiting` is called again and again while a read is waited
  // for, the first window's included (which is then read on the reader's thread too): a
  // card may take seconds over a window, and the caller's window must answer meanwhile.
  TDiskBuffer(const std::string& drivePath, uint32_t bufferSize,
              std::unique_ptr<TVolumeAccess> volume, TWindowReading reading = {},
              std::function<void()> whileWaiting = {});

  int64_t GetSectorCount() const { return SectorCount; }
  int32_t GetBytesPerSector() const { return BytesPerSector; }
  // Sectors served as zeros: they could not be read, or were skipped around a bad area.
  int64_t GetUnreadableSectors() const { return Unreadable.Count(); }
  const TUnreadableRanges& GetUnreadableRanges() const { return Unreadable; }
  // Unreadable sectors among those that bytes [offset, offset + count) lie on.
  int64_t UnreadableSectorsIn(int64_t offset, int64_t count) const;
  // True once the device stopped answering: nothing is read from then on.
  bool StoppedResponding() const { return Stopped; }
  // Raw reads that failed, probes of a bad area included.
  int64_t GetFailedReads() const { return FailedReads; }
  // The drive number its reads give the volume.
  TDriveNumber GetDrive() const { return Drive(); }

  // Sets `data` to a new array of the volume's bytes from `offset` on: `count` of them, or
  // fewer when the request reaches past the last sector (no byte off the volume is served).
  void ReadBytes(uint32_t count, TBuffData& data, int64_t offset);

  // The same without allocating: copies into `destination`, returns the bytes served.
  uint32_t CopyBytes(uint8_t* destination, uint32_t count, int64_t offset);

  // The window's bytes from `offset` to the window's end, moving the window when the
  // offset lies outside it.
  TWindowView View(int64_t offset);

  // Ends reading ahead for good, waiting for the piece under way: from then on the volume
  // is called by the caller's thread only, and only when a request misses the window.
  void EndReadAhead();

 private:
  // The state of one window fill: the sectors not read yet and the budget left for going
  // back into them.
  struct TFill {
    TUnreadableRanges Unread;
    int64_t Block = 1;
    int64_t BackBudget = 0;
    // A piece that the read ahead could not read: a run holding it fails as a whole.
    TSectorRange KnownFailing;
  };

  void LoadWindow(int64_t offset);
  void Hold(int64_t first, int64_t end);
  void FillSectors(int64_t start, int64_t count);
  void TakeReadAhead(TFill& fill, int64_t start, int64_t end);
  bool TakeAheadRun(TFill& fill, int64_t start, int64_t end, TUnreadableRanges& taken);
  int64_t AheadSectors() const;
  void ReadNextAhead();
  static bool KnownToFail(const TFill& fill, int64_t first, int64_t end);
  bool ReadRun(TFill& fill, int64_t start, int64_t count);
  void ReadForward(TFill& fill, int64_t start, int64_t end);
  void NoteFailedBlock(int64_t start, int64_t end);
  bool DeviceStopped(int64_t from);
  void StopReading();
  void GoBack(TFill& fill);
  int64_t TrimFromStart(TFill& fill, int64_t first, int64_t end);
  int64_t TrimFromEnd(TFill& fill, int64_t first, int64_t end);
  void Scrape(TFill& fill, int64_t first, int64_t end);
  bool WindowHolds(int64_t offset, int64_t count) const;
  int64_t VolumeBytes() const { return SectorCount * BytesPerSector; }
  uint8_t* HeldBytes(int64_t sector) { return Held.get() + (sector - HeldStart) * BytesPerSector; }
  TDriveNumber Drive() const { return static_cast<TDriveNumber>(DriveLetter - 64); }

  std::unique_ptr<TVolumeAccess> Volume;
  uint32_t WindowSectors = 0;
  std::string DrivePath;
  char DriveLetter = 0;
  TVolumeGeometry Geometry;
  int32_t BytesPerSector = 0;
  int64_t SectorCount = 0;
  int64_t WindowStart = 0;
  int64_t WindowCount = 0;
  TWindowReading Reading;
  // Sectors [HeldStart, HeldEnd), at most HeldCapacity of them: the window, and what is
  // kept of earlier windows around it.
  // Not cleared when made: a sector's bytes are read into it, or zeroed, before it is held.
  std::unique_ptr<uint8_t[]> Held;
  int64_t HeldCapacity = 0;
  int64_t HeldStart = 0;
  int64_t HeldEnd = 0;
  // Null when not reading ahead. Declared after Volume: it is ended before the volume goes.
  std::unique_ptr<TReadAhead> Ahead;
  bool AheadFailureCounted = false;

  TUnreadableRanges Unreadable;
  int64_t FailedReads = 0;
  bool Stopped = false;
  // The current run of failed blocks and skips, which a window that starts where the
  // last one ended carries on.
  struct TStreak {
    int64_t Start = -1;        // first sector of the run; -1 when there is none
    int64_t Failures = 0;      // failed blocks in it
    int64_t NextSkip = 0;      // sectors skipped after the next failed block
    int64_t SkipUntil = 0;     // the forward reading resumes here
    int64_t NextProbe = 0;     // failures at which to ask whether the device still answers
    int64_t ContinuesAt = -1;  // a window starting here carries the run on
  } Streak;
  int64_t LastGoodSector = -1;  // the last sector read, for telling a dead device
};
