#pragma once
// The Windows road to a drive root ("E:\") for the disk buffer: its geometry from the
// free-space queries, corrected to the volume's whole length where the system tells it, and
// its sectors through the raw volume reader; with the reason of a failure in words.

#include <string>

#include "rawdisk/VolumeAccess.h"
#include "rawdisk/windows/RawDiskAccess.h"
#include "rawdisk/windows/Win32Api.h"

class TWindowsVolume : public TVolumeAccess {
 public:
  TWindowsVolume(TWin32Api& api, TRawDiskAccess& reader, const std::string& driveRoot);

  // The free-space figures of the root count only the file system's clusters, which stop
  // short of the volume's end (a FAT volume's reserved sectors and tables are not among
  // them). On the NT family the volume device tells its length, and TotalBytes is then that
  // length, so that a scan reaches the last sector; elsewhere the free-space figure stands.
  // Zeros, with FailureReason() saying why, when the volume cannot be read at all.
  void GetVolumeGeometry(const std::string& path, TVolumeGeometry& geometry) override;
  bool ReadSectors(TDriveNumber drive, uint32_t start, uint32_t count,
                   uint8_t* destination) override;
  std::string FailureReason() const override { return Reason; }

 private:
  bool LearnVolumeLength(TVolumeGeometry& geometry);
  std::string SystemMessage(uint32_t errorCode);
  std::string ReadFailure();

  TWin32Api& Api;
  TRawDiskAccess& Reader;
  std::string DriveRoot;
  std::string Reason;
};

// Whether `path` names a drive the way the Windows road takes it: "E:" or "E:\".
bool IsDriveRoot(const std::string& path);
