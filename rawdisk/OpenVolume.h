#pragma once
// Picks the platform's road to a drive root: on Linux a block device or a disk image
// file, on Windows the volume of a drive letter. The volume is always opened read-only.

#include <memory>
#include <string>

#include "VolumeAccess.h"

struct TVolumeOptions {
  // Sector size for a disk image file; 0 means 512. Block devices report their own.
  int32_t ImageSectorSize = 0;
};

std::unique_ptr<TVolumeAccess> OpenVolumeAccess(const std::string& driveRoot,
                                                const TVolumeOptions& options = {});
