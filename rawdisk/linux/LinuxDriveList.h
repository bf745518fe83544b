#pragma once
// The Linux road of the removable drive list: the machine's removable disks that hold a
// medium, found in sysfs, as the block devices the Linux volume road opens.

#include <filesystem>
#include <vector>

#include "rawdisk/DriveDescription.h"

// Where the system publishes what the list reads; tests point these at a tree of their own.
struct TSysfsPaths {
  std::filesystem::path SysRoot = "/sys";  // holds block/ and devices/
  std::filesystem::path DevRoot = "/dev";  // device nodes and disk/by-label/
  std::filesystem::path MountTable = "/proc/self/mounts";
};

// The removable drives that hold a medium, disks in name order, each disk's partitions in
// name order, or the whole disk when it has none. A disk counts as removable when sysfs marks
// it so or it sits on a USB or MMC/SD bus; a loop device attached to a file (an image of a
// card) is listed too, its model "image <file name>"; optical drives, other virtual devices
// (unattached loop devices, RAM disks) and the fixed eMMC of a board are never listed. Drives are listed whether or not the user may
// read them. Raises EInOutError when the list of block devices cannot be read.
std::vector<TDriveInfo> ListRemovableDrives(const TSysfsPaths& paths);
