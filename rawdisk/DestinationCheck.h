#pragma once
// Whether a destination folder lies on the drive being scanned: writing recovered photos
// there could overwrite the very photos that are still to be recovered. The wizard and the
// headless tool both refuse such a destination through this one check.

#include <string>

// Where the system tells what is mounted where, which block device is part of which, and
// which process holds what open; tests point these at tables of their own.
struct TSystemTables {
  std::string MountTable = "/proc/self/mountinfo";
  std::string SysRoot = "/sys";
  std::string ProcRoot = "/proc";
};

// A drive root of a drive letter ("E:\") holds every destination with its first letter,
// upper-cased; beyond that, and for any other root (a Linux block device, or an image
// file), DestinationOnVolume decides.
bool DestinationOnDrive(const std::string& destination, const std::string& driveRoot,
                        const TSystemTables& tables);

// On Windows, the destination lies on the volume of the drive root `volume` under any name
// (CardVolume.h); an image file holds no destination. On Linux, the volume (a block device or
// an image file, known by its device number or by its device and inode, whatever name it is
// given) holds the destination when the mount that holds it, as the kernel tells by its
// mount ID, writes onto the volume: its device or its source is the volume, a partition of
// it, or built on it (a loop device whose backing file is the volume or lies on it, to any
// depth; a device-mapper or md device over it); an overlay's upper or work folder lies on
// it; or it is a FUSE file system with no source of its own whose process has the volume
// open. Links and ".." are resolved; a destination that does not exist yet is judged by the
// nearest folder above it that does, as it would be created there.
bool DestinationOnVolume(const std::string& destination, const std::string& volume,
                         const TSystemTables& tables);
