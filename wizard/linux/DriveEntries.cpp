// The drive box's entries on Linux: the removable drive list with what sysfs tells.

#include "wizard/DriveEntries.h"

#include "rawdisk/DriveDescription.h"
#include "rawdisk/linux/LinuxDriveList.h"

TDriveEntries ListDriveEntries() {
  TDriveEntries entries;
  for (const TDriveInfo& drive : ListRemovableDrives(TSysfsPaths{})) {
    entries.push_back({drive.Root, DescribeDrive(drive)});
  }
  return entries;
}
