#pragma once
// Whether a destination folder lies on the drive being scanned: writing recovered photos
// there could overwrite the very photos that are still to be recovered.

#include <string>

// Where the system tells what is mounted where and which block device is part of which;
// tests point these at tables of their own.
struct TSystemTables {
  std::string MountTable = "/proc/self/mounts";
  std::string SysRoot = "/sys";
};

// A drive root of a drive letter ("E:\") is compared by first letters, upper-cased in the
// user's locale. Any other root (a Linux block device) holds the destination when the
// destination's file system is that device or a partition of it, or the destination lies
// under a place where the mount table says the device is mounted. A disk image file holds
// no destination.
bool DestinationOnDrive(const std::string& destination, const std::string& driveRoot,
                        const TSystemTables& tables);

// The second rule alone; always false where drives are only letters.
bool DestinationOnVolume(const std::string& destination, const std::string& volume,
                         const TSystemTables& tables);
