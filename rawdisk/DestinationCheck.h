#pragma once
// Whether a destination folder lies on the drive being scanned: writing recovered photos
// there could overwrite the very photos that are still to be recovered. The wizard and the
// headless tool both refuse such a destination through this one check.

#include <string>

// Where the system tells what is mounted where and which block device is part of which;
// tests point these at tables of their own.
struct TSystemTables {
  std::string MountTable = "/proc/self/mounts";
  std::string SysRoot = "/sys";
};

// A drive root of a drive letter ("E:\") holds every destination with its first letter,
// upper-cased; beyond that, and for any other root (a Linux block device, or an image
// file), DestinationOnVolume decides.
bool DestinationOnDrive(const std::string& destination, const std::string& driveRoot,
                        const TSystemTables& tables);

// On Windows, the destination lies on the volume of the drive root `volume` under any name
// (CardVolume.h); an image file holds no destination. On Linux, the volume holds the
// destination when the destination's file system is the volume itself or a partition of it,
// or when the mount that holds the destination (the deepest one over it) is the volume's,
// the volume being named by its device, a link to it, or, for an image file, the loop
// devices it backs.
// Links and ".." are resolved; a destination that does not exist yet is judged by the
// nearest folder above it that does, as it would be created there.
bool DestinationOnVolume(const std::string& destination, const std::string& volume,
                         const TSystemTables& tables);
