// The road to a volume of Windows builds: a drive root read through the raw volume reader
// of the running system, any other path as a disk image file. Built only for Windows.

#include "rawdisk/OpenVolume.h"
#include "rawdisk/windows/ImageFileVolume.h"
#include "rawdisk/windows/RawDiskAccess.h"
#include "rawdisk/windows/WindowsVolume.h"

// One reader per process: the 9x road keeps the VWIN32 device open from its first read on.
TRawDiskAccess& RawDiskAccess() {
  static TRawDiskAccess reader(Win32System());
  return reader;
}

std::unique_ptr<TVolumeAccess> OpenVolumeAccess(const std::string& driveRoot,
                                                const TVolumeOptions& options) {
  if (!IsDriveRoot(driveRoot))
    return std::make_unique<TImageFileVolume>(Win32System(), driveRoot, options.ImageSectorSize);
  return std::make_unique<TWindowsVolume>(Win32System(), RawDiskAccess(), driveRoot);
}
