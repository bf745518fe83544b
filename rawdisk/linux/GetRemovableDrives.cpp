// The removable drive list of Linux builds: the block devices of removable media in sysfs.

#include "rawdisk/GetRemovableDrives.h"

#include "rawdisk/linux/LinuxDriveList.h"

void GetRemovableDrives(TDriveArray& drives) {
  TDriveArray found;
  for (const TDriveInfo& drive : ListRemovableDrives(TSysfsPaths{})) found.push_back(drive.Root);
  drives = std::move(found);
}
