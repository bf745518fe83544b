#include "rawdisk/DiskBuffer.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace {

// A window whose read fails is read forward in this many blocks.
constexpr int64_t kForwardBlocks = 16;
// Going back into a window's unread sectors may cost this many failed reads.
constexpr int64_t kBackReadBudget = 512;
// After this many failed blocks in a row, and after each doubling of it, the device is
// asked whether it still answers at all.
constexpr int64_t kFirstStopProbe = 4;
// Sectors ahead that a device which still answers would read.
constexpr int64_t kStopProbesAhead = 7;

int64_t CeilDiv(int64_t value, int64_t divisor) {
  return (value + divisor - 1) / divisor;
}

std::string UnreadableMessage(const std::string& drivePath, const std::string& reason) {
  return "Cannot read drive " + drivePath + ": " +
         (reason.empty() ? std::string("it reports no sector size") : reason);
}

}  // namespace

TDiskBuffer::TDiskBuffer(const std::string& drivePath, uint32_t bufferSize,
                         std::unique_ptr<TVolumeAccess> volume)
    : Volume(std::move(volume)), DrivePath(drivePath) {
  DriveLetter = drivePath.empty() ? 0 : static_cast<char>(std::toupper(drivePath[0]));
  Volume->GetVolumeGeometry(DrivePath, Geometry);
  if (Geometry.BytesPerSector <= 0) {
    // Every division below needs a sector size; a volume without one cannot be read.
    throw EDriveUnreadable(UnreadableMessage(DrivePath, Volume->FailureReason()));
  }
  BytesPerSector = Geometry.BytesPerSector;
  SectorCount = Geometry.TotalBytes / BytesPerSector;
  WindowSectors = std::max<uint32_t>(1, bufferSize / static_cast<uint32_t>(BytesPerSector)) * 2;
  LoadWindow(BytesPerSector);
}

void TDiskBuffer::LoadWindow(int64_t offset) {
  WindowStart = offset / BytesPerSector;
  WindowCount = std::clamp<int64_t>(SectorCount - WindowStart, 0, WindowSectors);
  Window.resize(static_cast<size_t>(WindowCount * BytesPerSector));
  FillSectors(WindowStart, WindowCount);
}

// Fills the window's sectors [start, start + count). Sectors known to be unreadable are
// not asked for again; every sector that could not be read ends as zeros in Unreadable, so
// nothing of an earlier window or of a failed read is ever served in its place.
void TDiskBuffer::FillSectors(int64_t start, int64_t count) {
  if (count == 0) return;
  const int64_t end = start + count;
  TFill fill;
  fill.Block = std::max<int64_t>(1, CeilDiv(count, kForwardBlocks));
  fill.BackBudget = kBackReadBudget;
  fill.Unread.Add(start, end);
  for (const TSectorRange& known : Unreadable.Within(start, end)) {
    fill.Unread.Remove(known.First, known.End);
  }
  const std::vector<TSectorRange> gaps = fill.Unread.All();
  for (const TSectorRange& gap : gaps) {
    if (Stopped) break;
    if (ReadRun(fill, gap.First, gap.Length())) {
      Streak = {};
      continue;
    }
    ReadForward(fill, gap.First, gap.End);
  }
  if (!Stopped) GoBack(fill);
  for (const TSectorRange& lost : Unreadable.Within(start, end)) {
    fill.Unread.Add(lost.First, lost.End);
  }
  for (const TSectorRange& lost : fill.Unread.All()) {
    std::memset(Window.data() + (lost.First - WindowStart) * BytesPerSector, 0,
                static_cast<size_t>(lost.Length() * BytesPerSector));
    Unreadable.Add(lost.First, lost.End);
  }
}

bool TDiskBuffer::ReadRun(TFill& fill, int64_t start, int64_t count) {
  uint8_t* destination = Window.data() + (start - WindowStart) * BytesPerSector;
  const TDriveNumber drive = static_cast<TDriveNumber>(DriveLetter - 64);
  if (!Volume->ReadSectors(drive, static_cast<uint32_t>(start), static_cast<uint32_t>(count),
                           destination)) {
    ++FailedReads;
    return false;
  }
  fill.Unread.Remove(start, start + count);
  LastGoodSector = start + count - 1;
  return true;
}

// The forward reading of a run whose read as a whole failed: block by block, and after a
// failed block a skip that doubles with each failed block in a row. A window that begins
// where the last one's run of failures ended carries the run on.
void TDiskBuffer::ReadForward(TFill& fill, int64_t start, int64_t end) {
  if (Streak.ContinuesAt != start) Streak = {};
  int64_t position = start;
  while (position < end && !Stopped) {
    if (position < Streak.SkipUntil) {
      position = std::min(Streak.SkipUntil, end);
      continue;
    }
    const int64_t block = std::min(fill.Block, end - position);
    // A block that is the whole run has just failed.
    const bool failed = block == end - start || !ReadRun(fill, position, block);
    if (!failed) {
      Streak = {};
    } else {
      NoteFailedBlock(position, position + block);
    }
    position += block;
  }
  Streak.ContinuesAt = Streak.Start >= 0 ? end : -1;
}

void TDiskBuffer::NoteFailedBlock(int64_t start, int64_t end) {
  if (Streak.Start < 0) {
    Streak.Start = start;
    Streak.NextSkip = end - start;
    Streak.NextProbe = kFirstStopProbe;
  }
  ++Streak.Failures;
  Streak.SkipUntil = end + Streak.NextSkip;
  Streak.NextSkip = std::min(Streak.NextSkip * 2, std::max<int64_t>(SectorCount, 1));
  if (Streak.Failures >= Streak.NextProbe) {
    Streak.NextProbe *= 2;
    if (DeviceStopped(end)) StopReading();
  }
}

// A device that stopped answering reads neither a sector it read before nor any sector
// further on; a bad area, however large, leaves one or the other readable.
bool TDiskBuffer::DeviceStopped(int64_t from) {
  std::vector<uint8_t> sector(static_cast<size_t>(BytesPerSector));
  const TDriveNumber drive = static_cast<TDriveNumber>(DriveLetter - 64);
  const auto answers = [&](int64_t probe) {
    if (Volume->ReadSectors(drive, static_cast<uint32_t>(probe), 1, sector.data())) return true;
    ++FailedReads;
    return false;
  };
  if (LastGoodSector >= 0 && answers(LastGoodSector)) return false;
  const int64_t last = SectorCount - 1;
  if (from > last) return LastGoodSector >= 0;
  for (int64_t probe = 1; probe <= kStopProbesAhead; ++probe) {
    if (answers(from + (last - from) * probe / kStopProbesAhead)) return false;
  }
  return true;
}

void TDiskBuffer::StopReading() {
  Stopped = true;
  Unreadable.Add(Streak.Start, SectorCount);
}

// Going back into the sectors the forward reading could not read or skipped: each stretch
// is first narrowed from both its ends, which finds where a bad area begins and ends in a
// few reads, then what is left is read in ever smaller runs, the smallest stretch first.
void TDiskBuffer::GoBack(TFill& fill) {
  for (const TSectorRange& stretch : fill.Unread.All()) {
    if (fill.BackBudget <= 0) return;
    const int64_t first = TrimFromStart(fill, stretch.First, stretch.End);
    TrimFromEnd(fill, first, stretch.End);
  }
  std::vector<TSectorRange> left = fill.Unread.All();
  std::stable_sort(left.begin(), left.end(), [](const TSectorRange& a, const TSectorRange& b) {
    return a.Length() < b.Length();
  });
  for (const TSectorRange& stretch : left) Scrape(fill, stretch.First, stretch.End);
}

// Reads [first, end) from its start on in sixteenths, narrowing to the sixteenth that
// fails; returns where the readable start of the stretch ends.
int64_t TDiskBuffer::TrimFromStart(TFill& fill, int64_t first, int64_t end) {
  while (first < end && fill.BackBudget > 0) {
    const int64_t piece = CeilDiv(end - first, kForwardBlocks);
    if (ReadRun(fill, first, piece)) {
      first += piece;
      continue;
    }
    --fill.BackBudget;
    if (piece == 1) break;
    end = first + piece;
  }
  return first;
}

// The same from the stretch's end backwards.
int64_t TDiskBuffer::TrimFromEnd(TFill& fill, int64_t first, int64_t end) {
  while (first < end && fill.BackBudget > 0) {
    const int64_t piece = CeilDiv(end - first, kForwardBlocks);
    if (ReadRun(fill, end - piece, piece)) {
      end -= piece;
      continue;
    }
    --fill.BackBudget;
    if (piece == 1) break;
    first = end - piece;
  }
  return end;
}

void TDiskBuffer::Scrape(TFill& fill, int64_t first, int64_t end) {
  if (fill.BackBudget <= 0) return;
  if (ReadRun(fill, first, end - first)) return;
  --fill.BackBudget;
  if (end - first == 1) return;
  const int64_t run = CeilDiv(end - first, kForwardBlocks);
  for (int64_t sector = first; sector < end; sector += run) {
    Scrape(fill, sector, std::min(sector + run, end));
  }
}

int64_t TDiskBuffer::UnreadableSectorsIn(int64_t offset, int64_t count) const {
  if (count <= 0) return 0;
  return Unreadable.CountWithin(offset / BytesPerSector, CeilDiv(offset + count, BytesPerSector));
}

bool TDiskBuffer::WindowHolds(int64_t offset, int64_t count) const {
  const int64_t first = offset / BytesPerSector;
  const int64_t end = (offset + count) / BytesPerSector;
  return first >= WindowStart && end <= WindowStart + WindowCount - 1;
}

uint32_t TDiskBuffer::CopyBytes(uint8_t* destination, uint32_t count, int64_t offset) {
  if (offset < 0) return 0;
  const int64_t wanted = std::min<int64_t>(count, std::max<int64_t>(0, VolumeBytes() - offset));
  if (!WindowHolds(offset, count)) LoadWindow(offset);
  int64_t served = 0;
  // A request longer than the window is served window by window.
  while (served < wanted) {
    const int64_t position = offset + served;
    if (position < WindowStart * BytesPerSector ||
        position >= (WindowStart + WindowCount) * BytesPerSector) {
      LoadWindow(position);
    }
    const int64_t inWindow = position - WindowStart * BytesPerSector;
    const int64_t run = std::min<int64_t>(wanted - served, Window.size() - inWindow);
    std::memcpy(destination + served, Window.data() + inWindow, static_cast<size_t>(run));
    served += run;
  }
  return static_cast<uint32_t>(served);
}

void TDiskBuffer::ReadBytes(uint32_t count, TBuffData& data, int64_t offset) {
  TBuffData bytes(count);
  bytes.resize(CopyBytes(bytes.data(), count, offset));
  data = std::move(bytes);
}

TWindowView TDiskBuffer::View(int64_t offset) {
  if (offset < 0 || offset >= VolumeBytes()) return {};
  const int64_t windowBegin = WindowStart * BytesPerSector;
  if (offset < windowBegin || offset >= windowBegin + static_cast<int64_t>(Window.size())) {
    LoadWindow(offset);
  }
  const int64_t inWindow = offset - WindowStart * BytesPerSector;
  return {Window.data() + inWindow, static_cast<int64_t>(Window.size()) - inWindow};
}
