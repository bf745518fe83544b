#pragma once
// TDiskBuffer: reads of any length at any byte offset of one volume, served from a large
// window of whole, consecutive sectors that one raw read fills.

#include <cstdint>
#include <memory>
#include <string>

#include "rawdisk/DiruruzuzError.h"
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

// Invariant between operations: byte i of Window is byte WindowStart * BytesPerSector + i
// of the volume, or 0 where that sector could not be read.
class TDiskBuffer {
 public:
  TDiskBuffer(const std::string& drivePath, uint32_t bufferSize,
              std::unique_ptr<TVolumeAccess> volume);

  int64_t GetSectorCount() const { return SectorCount; }
  int32_t GetBytesPerSector() const { return BytesPerSector; }
  // Sectors that could not be read even one by one and were served as zeros.
  int64_t GetUnreadableSectors() const { return UnreadableSectors; }

  // Sets `data` to a new array of the volume's bytes from `offset` on: `count` of them, or
  // fewer when the request reaches past the last sector (no byte off the volume is served).
  void ReadBytes(uint32_t count, TBuffData& data, int64_t offset);

  // The same without allocating: copies into `destination`, returns the bytes served.
  uint32_t CopyBytes(uint8_t* destination, uint32_t count, int64_t offset);

  // The window's bytes from `offset` to the window's end, moving the window when the
  // offset lies outside it.
  TWindowView View(int64_t offset);

 private:
  void LoadWindow(int64_t offset);
  void FillSectors(int64_t start, int64_t count);
  bool WindowHolds(int64_t offset, int64_t count) const;
  int64_t VolumeBytes() const { return SectorCount * BytesPerSector; }

  std::unique_ptr<TVolumeAccess> Volume;
  uint32_t WindowSectors = 0;
  std::string DrivePath;
  char DriveLetter = 0;
  TVolumeGeometry Geometry;
  int32_t BytesPerSector = 0;
  int64_t SectorCount = 0;
  int64_t WindowStart = 0;
  int64_t WindowCount = 0;
  TBuffData Window;
  int64_t UnreadableSectors = 0;
};
