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
                         std::unique_ptr<TVolumeAccess> volume, TWindowReading reading,
                         std::function<void()> whileWaiting)
    : Volume(std::move(volume)), DrivePath(drivePath), Reading(reading) {
  DriveLetter = drivePath.empty() ? 0 : static_cast<char>(std::toupper(drivePath[0]));
  Volume->GetVolumeGeometry(DrivePath, Geometry);
  if (Geometry.BytesPerSector <= 0) {
    // Every division below needs a sector size; a volume without one cannot be read.
    throw EDriveUnreadable(UnreadableMessage(DrivePath, Volume->FailureReason()));
  }
  BytesPerSector = Geometry.BytesPerSector;
  SectorCount = Geometry.TotalBytes / BytesPerSector;
  WindowSectors = std::max<uint32_t>(1, bufferSize / static_cast<uint32_t>(BytesPerSector)) * 2;
  // Half a window more is kept behind the window: the caller's buffer size, which the
  // scanner makes the bound of its end-marker walk, so that going back to the first sector
  // of a photo whose walk moved the window reads nothing again.
  const int64_t behind = Reading.KeepHeldSectors ? WindowSectors / 2 : 0;
  const int64_t sectors = std::max<int64_t>(SectorCount, 0);
  HeldCapacity = std::min<int64_t>(WindowSectors + behind, sectors);
  Held = std::make_unique_for_overwrite<uint8_t[]>(
      static_cast<size_t>(HeldCapacity * BytesPerSector));
  if (Reading.ReadAhead) {
    // Half a window: a window's fill goes on from where the run read ahead ended with
    // another run on the reader's thread, so that the reading never waits for the caller,
    // and the run's own memory stays half a window's.
    Ahead = std::make_unique<TReadAhead>(*Volume, Drive(), BytesPerSector,
                                         std::min<int64_t>(AheadSectors(), sectors));
  }
  if (Ahead && whileWaiting) {
    Ahead->SetWhileWaiting(std::move(whileWaiting));
    // The first window is read ahead as well, and taken as it comes in, run after run.
    const int64_t first = 1;
    Ahead->Start(first, first + std::clamp<int64_t>(SectorCount - first, 0, WindowSectors));
  }
  LoadWindow(BytesPerSector);
}

int64_t TDiskBuffer::AheadSectors() const {
  return std::max<int64_t>(1, WindowSectors / 2);
}

void TDiskBuffer::LoadWindow(int64_t offset) {
  const int64_t start = offset / BytesPerSector;
  const int64_t count = std::clamp<int64_t>(SectorCount - start, 0, WindowSectors);
  Hold(start, start + count);
  WindowStart = start;
  WindowCount = count;
}

// Makes the held sectors take in [first, end): what is held of them stays where it is in
// memory or is moved, and only the rest is read. Held sectors around them are kept as far
// as there is room, those on the side that the window moves away from first.
void TDiskBuffer::Hold(int64_t first, int64_t end) {
  if (first == end) return;
  // Once the card stopped answering, every window that moves is read anew, and so lost.
  if (Stopped || !Reading.KeepHeldSectors || first > HeldEnd || end < HeldStart) {
    HeldStart = HeldEnd = first;
  } else if (first >= HeldStart && end <= HeldEnd) {
    return;
  }
  int64_t newStart = std::min(first, HeldStart);
  int64_t newEnd = std::max(end, HeldEnd);
  if (newEnd - newStart > HeldCapacity) {
    if (end > HeldEnd) {
      newStart = newEnd - HeldCapacity;
    } else {
      newEnd = newStart + HeldCapacity;
    }
  }
  const int64_t keptFirst = std::max(newStart, HeldStart);
  const int64_t keptEnd = std::min(newEnd, HeldEnd);
  if (keptFirst < keptEnd && newStart != HeldStart) {
    std::memmove(Held.get() + (keptFirst - newStart) * BytesPerSector, HeldBytes(keptFirst),
                 static_cast<size_t>((keptEnd - keptFirst) * BytesPerSector));
  }
  HeldStart = newStart;
  HeldEnd = newEnd;
  if (keptFirst >= keptEnd) {
    FillSectors(newStart, newEnd - newStart);
  } else {
    FillSectors(newStart, keptFirst - newStart);
    FillSectors(keptEnd, newEnd - keptEnd);
  }
  ReadNextAhead();
}

// Starts reading the sectors after the held ones, up to half a window of them, unless that read
// is under way or done. Sectors known to be unreadable are not asked for again.
void TDiskBuffer::ReadNextAhead() {
  if (!Ahead || Stopped || HeldEnd >= SectorCount || Ahead->RunStart() == HeldEnd) return;
  int64_t end = std::min<int64_t>(HeldEnd + AheadSectors(), SectorCount);
  const std::vector<TSectorRange> known = Unreadable.Within(HeldEnd, end);
  if (!known.empty()) end = known.front().First;
  AheadFailureCounted = false;
  Ahead->Start(HeldEnd, end);
}

void TDiskBuffer::EndReadAhead() {
  if (Ahead) Ahead->Cancel();
  Ahead.reset();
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
  if (Ahead) TakeReadAhead(fill, start, end);
  const std::vector<TSectorRange> gaps = fill.Unread.All();
  for (const TSectorRange& gap : gaps) {
    if (Stopped) break;
    if (!KnownToFail(fill, gap.First, gap.End) && ReadRun(fill, gap.First, gap.Length())) {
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
    std::memset(HeldBytes(lost.First), 0, static_cast<size_t>(lost.Length() * BytesPerSector));
    Unreadable.Add(lost.First, lost.End);
  }
}

// Takes what the read ahead reads of [start, end), piece by piece as it is read, so that the
// copying goes on beside the reading; then waits for the run to end: the volume is called by
// one thread at a time. The run holds half a window: where the fill goes on past its end,
// another run reads on from there, until the fill is read or a sector known to be unreadable
// interrupts it. A run that failed within [start, end) stands for the read of the whole
// fill that fails as it would have had it been made now: what the runs read is given up,
// its failure counts, and the fill is read around its bad areas as any failed fill is.
void TDiskBuffer::TakeReadAhead(TFill& fill, int64_t start, int64_t end) {
  TUnreadableRanges taken;
  while (TakeAheadRun(fill, start, end, taken)) {
    const int64_t runEnd = taken.All().back().End;
    const std::vector<TSectorRange> rest = fill.Unread.Within(runEnd, end);
    if (rest.empty() || rest.front().First != runEnd) break;
    Ahead->Start(runEnd, rest.front().End);
  }
  if (taken.Empty() || fill.KnownFailing.Length() > 0) return;
  LastGoodSector = std::max(LastGoodSector, taken.All().back().End - 1);
  Streak = {};
}

// Takes what the run under way reads of [start, end) into `taken`. False when there was no
// run, it took nothing, or it failed: then all that `taken` holds is given up.
bool TDiskBuffer::TakeAheadRun(TFill& fill, int64_t start, int64_t end, TUnreadableRanges& taken) {
  const int64_t takenBefore = taken.Count();
  if (!Stopped && Ahead->RunStart() >= 0) {
    for (int64_t from = std::max(start, Ahead->RunStart()); from < end;) {
      const int64_t readEnd = std::min(Ahead->WaitUntilRead(from + 1), end);
      if (readEnd <= from) break;
      for (const TSectorRange& wanted : fill.Unread.Within(from, readEnd)) {
        std::memcpy(HeldBytes(wanted.First), Ahead->SectorBytes(wanted.First),
                    static_cast<size_t>(wanted.Length() * BytesPerSector));
        fill.Unread.Remove(wanted.First, wanted.End);
        taken.Add(wanted.First, wanted.End);
      }
      from = readEnd;
    }
  }
  const TAheadRead& ahead = Ahead->Finish();
  if (!ahead.Data || Stopped) return false;
  if (ahead.Failed && ahead.ReadEnd < end && ahead.FailedEnd > start) {
    for (const TSectorRange& given : taken.All()) fill.Unread.Add(given.First, given.End);
    if (!AheadFailureCounted) ++FailedReads;
    AheadFailureCounted = true;
    fill.KnownFailing = {ahead.ReadEnd, ahead.FailedEnd};
    return false;
  }
  return taken.Count() > takenBefore;
}

// A run that holds a piece the read ahead could not read fails as a whole.
bool TDiskBuffer::KnownToFail(const TFill& fill, int64_t first, int64_t end) {
  return fill.KnownFailing.Length() > 0 && fill.KnownFailing.First >= first &&
         fill.KnownFailing.End <= end;
}

bool TDiskBuffer::ReadRun(TFill& fill, int64_t start, int64_t count) {
  if (!Volume->ReadSectors(Drive(), static_cast<uint32_t>(start), static_cast<uint32_t>(count),
                           HeldBytes(start))) {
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
  const auto answers = [&](int64_t probe) {
    if (Volume->ReadSectors(Drive(), static_cast<uint32_t>(probe), 1, sector.data())) return true;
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
  // Held sectors from there on are unreadable now too, wherever they were read.
  const int64_t from = std::max(Streak.Start, HeldStart);
  if (from < HeldEnd) {
    std::memset(HeldBytes(from), 0, static_cast<size_t>((HeldEnd - from) * BytesPerSector));
  }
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
    const int64_t run = std::min<int64_t>(wanted - served, WindowCount * BytesPerSector - inWindow);
    std::memcpy(destination + served, HeldBytes(WindowStart) + inWindow, static_cast<size_t>(run));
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
  if (offset < windowBegin || offset >= windowBegin + WindowCount * BytesPerSector) {
    LoadWindow(offset);
  }
  const int64_t inWindow = offset - WindowStart * BytesPerSector;
  return {HeldBytes(WindowStart) + inWindow, WindowCount * BytesPerSector - inWindow};
}
