#pragma once
// The Windows road to a disk image file (a copy of a card made by an imaging program): the
// file is opened read-only, shared, through the ordinary file calls, and read sector by
// sector. Its length is the volume's; the sector size is the one it was given.

#include <string>

#include "rawdisk/VolumeAccess.h"
#include "rawdisk/windows/Win32Api.h"

class TImageFileVolume : public TVolumeAccess {
 public:
  // `sectorSize` 0 means 512.
  TImageFileVolume(TWin32Api& api, const std::string& path, int32_t sectorSize);
  ~TImageFileVolume() override;
  TImageFileVolume(const TImageFileVolume&) = delete;
  TImageFileVolume& operator=(const TImageFileVolume&) = delete;

  // The geometry of the opened file; `path` only guards against an empty request. Zeros,
  // with FailureReason() saying why, when the file could not be opened.
  void GetVolumeGeometry(const std::string& path, TVolumeGeometry& geometry) override;
  // The drive number means nothing here: this object reads the file it was opened for.
  bool ReadSectors(TDriveNumber drive, uint32_t start, uint32_t count,
                   uint8_t* destination) override;
  std::string FailureReason() const override { return Reason; }

 private:
  std::string LastErrorText();
  // Keeps the reason of the last error and closes the file: the volume reads nothing.
  void Fail();

  TWin32Api& Api;
  Win32::HANDLE_ File = Win32::InvalidHandleValue;
  int32_t SectorSize = 512;
  int64_t TotalBytes = 0;
  std::string Reason;
};
