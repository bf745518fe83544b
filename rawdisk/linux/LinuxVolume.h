#pragma once
// The Linux road to a volume: a block device (/dev/sdb1) or an image of a card in a file.
// The one volume it was opened for is opened read-only, once, and read with pread.

#include <string>

#include "rawdisk/OpenVolume.h"
#include "rawdisk/VolumeAccess.h"

class TLinuxVolume : public TVolumeAccess {
 public:
  TLinuxVolume(const std::string& path, const TVolumeOptions& options);
  // A volume that the system opened for us (read-only, by a disk service); takes the
  // descriptor over.
  TLinuxVolume(int descriptor, const TVolumeOptions& options);
  ~TLinuxVolume() override;
  TLinuxVolume(const TLinuxVolume&) = delete;
  TLinuxVolume& operator=(const TLinuxVolume&) = delete;

  // The geometry of the opened volume; `path` only guards against an empty request.
  void GetVolumeGeometry(const std::string& path, TVolumeGeometry& geometry) override;
  // The drive number means nothing here: this object reads the volume it was opened for.
  bool ReadSectors(TDriveNumber drive, uint32_t start, uint32_t count,
                   uint8_t* destination) override;
  std::string FailureReason() const override { return Reason; }

 private:
  bool LearnGeometry();
  bool ReadBlocking();
  void Fail(const std::string& reason);

  int Descriptor = -1;
  int32_t SectorSize = 0;
  int64_t TotalBytes = 0;
  std::string Reason;
};
