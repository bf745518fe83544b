#include "rawdisk/CopyKeepingVolume.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// Bytes the copying ahead reads at a time: a card at 50 MB/s keeps the scan's reads waiting
// a fiftieth of a second at most.
constexpr int64_t kCopyPieceBytes = int64_t{1} << 20;
// How long the copying waits, at a time, for the reads waiting for their turn: a card read
// of a megabyte takes tens of milliseconds, and the wait must not spin on the processor.
constexpr std::chrono::milliseconds kLetReadersIn{1};

}  // namespace

TCopyKeepingVolume::TCopyKeepingVolume(std::unique_ptr<TVolumeAccess> volume,
                                       std::string copyPath)
    : Volume(std::move(volume)), CopyPath(std::move(copyPath)) {
  Copy.open(CopyPath, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
  Keeping = Copy.is_open();
  // Where the system lets an open file lose its name, nothing is left behind even when the
  // program ends without a word; elsewhere the name goes with this volume.
  std::error_code ignored;
  if (Keeping) std::filesystem::remove(CopyPath, ignored);
}

TCopyKeepingVolume::~TCopyKeepingVolume() {
  EndCopyAhead();
  if (Copy.is_open()) Copy.close();
  std::error_code ignored;
  std::filesystem::remove(CopyPath, ignored);
}

void TCopyKeepingVolume::GetVolumeGeometry(const std::string& path, TVolumeGeometry& geometry) {
  const std::lock_guard<std::mutex> turn(Turn);
  Volume->GetVolumeGeometry(path, geometry);
  if (BytesPerSector == 0) BytesPerSector = geometry.BytesPerSector;
}

bool TCopyKeepingVolume::ReadSectors(TDriveNumber drive, uint32_t start, uint32_t count,
                                     uint8_t* destination) {
  ++ReadersWaiting;
  const std::lock_guard<std::mutex> turn(Turn);
  --ReadersWaiting;
  if (Serving || ServesCopiedAhead()) return ReadThroughCopy(drive, start, count, destination);
  return ReadFromVolume(drive, start, count, destination);
}

bool TCopyKeepingVolume::ReadFromVolume(TDriveNumber drive, uint32_t start, uint32_t count,
                                        uint8_t* destination) {
  const bool read = Volume->ReadSectors(drive, start, count, destination);
  if (read) {
    Keep(start, count, destination);
  } else {
    ReadFailed = true;
  }
  return read;
}

// The parts of the run that the copy holds are read from it, the others from the volume.
bool TCopyKeepingVolume::ReadThroughCopy(TDriveNumber drive, uint32_t start, uint32_t count,
                                         uint8_t* destination) {
  const int64_t end = int64_t{start} + count;
  for (int64_t at = start; at < end;) {
    const std::vector<TSectorRange> kept = Kept.Within(at, end);
    const bool held = !kept.empty() && kept.front().First == at;
    const int64_t partEnd = held ? kept.front().End : (kept.empty() ? end : kept.front().First);
    uint8_t* into = destination + (at - start) * BytesPerSector;
    const auto first = static_cast<uint32_t>(at);
    const auto length = static_cast<uint32_t>(partEnd - at);
    if (!(held && ReadFromCopy(first, length, into)) &&
        !ReadFromVolume(drive, first, length, into)) {
      return false;
    }
    at = partEnd;
  }
  return true;
}

void TCopyKeepingVolume::CopyAhead(TDriveNumber drive, int64_t sectorCount) {
  // Asked again and again: only the first asking waits for a turn.
  if (CopyAsked.exchange(true)) return;
  {
    const std::lock_guard<std::mutex> turn(Turn);
    if (!Keeping || BytesPerSector <= 0 || EndCopying) return;
    CopyingAhead = true;
  }
  Copier = std::thread([this, drive, sectorCount] { CopyPieces(drive, sectorCount); });
}

void TCopyKeepingVolume::EndCopyAhead() {
  EndCopying = true;
  if (!Copier.joinable()) return;  // never started: no turn is waited for
  Copier.join();
  const std::lock_guard<std::mutex> turn(Turn);
  CopyingAhead = false;
}

// The scan's reads waiting for their turn go first: the copying only fills the card's idle
// time.
void TCopyKeepingVolume::CopyPieces(TDriveNumber drive, int64_t sectorCount) {
  std::vector<uint8_t> piece;
  for (int64_t next = 0; !EndCopying && next < sectorCount;) {
    while (ReadersWaiting > 0 && !EndCopying) std::this_thread::sleep_for(kLetReadersIn);
    const std::lock_guard<std::mutex> turn(Turn);
    if (EndCopying || !CopyNextPiece(drive, sectorCount, next, piece)) return;
  }
}

// Copies the first piece from `next` on that the copy does not hold; false once the copying
// is over.
bool TCopyKeepingVolume::CopyNextPiece(TDriveNumber drive, int64_t sectorCount, int64_t& next,
                                       std::vector<uint8_t>& piece) {
  if (!Keeping || ReadFailed || Serving) return false;
  const int64_t pieceSectors = std::max<int64_t>(1, kCopyPieceBytes / BytesPerSector);
  const std::vector<TSectorRange> kept = Kept.Within(next, sectorCount);
  if (!kept.empty() && kept.front().First == next) {
    next = kept.front().End;
    return true;
  }
  const int64_t end =
      std::min({next + pieceSectors, sectorCount, kept.empty() ? sectorCount : kept.front().First});
  piece.resize(static_cast<size_t>((end - next) * BytesPerSector));
  if (!ReadFromVolume(drive, static_cast<uint32_t>(next), static_cast<uint32_t>(end - next),
                      piece.data())) {
    return false;
  }
  next = end;
  return true;
}

std::string TCopyKeepingVolume::FailureReason() const {
  const std::lock_guard<std::mutex> turn(Turn);
  return Volume->FailureReason();
}

void TCopyKeepingVolume::ServeFromCopy() {
  const std::lock_guard<std::mutex> turn(Turn);
  Serving = true;
}

int64_t TCopyKeepingVolume::SectorsReadFromCopy() const {
  const std::lock_guard<std::mutex> turn(Turn);
  return FromCopy;
}

bool TCopyKeepingVolume::ReadHasFailed() const {
  const std::lock_guard<std::mutex> turn(Turn);
  return ReadFailed;
}

int64_t TCopyKeepingVolume::SectorsKept() const {
  const std::lock_guard<std::mutex> turn(Turn);
  return Kept.Count();
}

// A run that the copy holds whole (ReadThroughCopy reads only such runs from it).
bool TCopyKeepingVolume::ReadFromCopy(uint32_t start, uint32_t count, uint8_t* destination) {
  const int64_t first = start;
  Copy.seekg(static_cast<std::streamoff>(first * BytesPerSector));
  Copy.read(reinterpret_cast<char*>(destination),
            static_cast<std::streamsize>(int64_t{count} * BytesPerSector));
  if (!Copy) {
    // The copy cannot be read back: the volume is read from here on, and nothing kept.
    Copy.clear();
    Kept = {};
    Keeping = false;
    return false;
  }
  FromCopy += count;
  return true;
}

void TCopyKeepingVolume::Keep(uint32_t start, uint32_t count, const uint8_t* sectors) {
  if (!Keeping || BytesPerSector <= 0) return;
  Copy.seekp(static_cast<std::streamoff>(int64_t{start} * BytesPerSector));
  Copy.write(reinterpret_cast<const char*>(sectors),
             static_cast<std::streamsize>(int64_t{count} * BytesPerSector));
  Copy.flush();
  if (!Copy) {
    Copy.clear();
    Keeping = false;
    return;
  }
  Kept.Add(start, int64_t{start} + count);
}
