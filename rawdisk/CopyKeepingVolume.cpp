#include "rawdisk/CopyKeepingVolume.h"

#include <filesystem>
#include <system_error>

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
  const std::lock_guard<std::mutex> turn(Turn);
  if (ReadFromCopy(start, count, destination)) return true;
  const bool read = Volume->ReadSectors(drive, start, count, destination);
  if (read) Keep(start, count, destination);
  return read;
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

// Only a run that the copy holds whole: a run partly kept is read from the volume again.
bool TCopyKeepingVolume::ReadFromCopy(uint32_t start, uint32_t count, uint8_t* destination) {
  if (!Serving || BytesPerSector <= 0 || count == 0) return false;
  const int64_t first = start;
  const int64_t end = first + count;
  if (Kept.CountWithin(first, end) != end - first) return false;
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
