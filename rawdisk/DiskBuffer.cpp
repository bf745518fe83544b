#include "rawdisk/DiskBuffer.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// A failed window read is retried in this many smaller runs, down to single sectors.
constexpr int64_t kRetrySplit = 16;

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

// Reads a run of the window's sectors. A run that fails is read again in smaller runs, so
// only the sectors that cannot be read at all end up as zeros and nothing of an earlier
// window is ever served in their place.
void TDiskBuffer::FillSectors(int64_t start, int64_t count) {
  if (count == 0) return;
  uint8_t* destination = Window.data() + (start - WindowStart) * BytesPerSector;
  const TDriveNumber drive = static_cast<TDriveNumber>(DriveLetter - 64);
  if (Volume->ReadSectors(drive, static_cast<uint32_t>(start), static_cast<uint32_t>(count),
                          destination)) {
    return;
  }
  if (count == 1) {
    std::memset(destination, 0, static_cast<size_t>(BytesPerSector));
    ++UnreadableSectors;
    return;
  }
  const int64_t run = std::max<int64_t>(1, (count + kRetrySplit - 1) / kRetrySplit);
  for (int64_t sector = start; sector < start + count; sector += run) {
    FillSectors(sector, std::min(run, start + count - sector));
  }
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
