#pragma once
// Whether a destination folder lies on the drive being scanned: writing recovered photos
// there could overwrite the very photos that are still to be recovered.

#include <string>

// A drive root of a drive letter ("E:\") is compared by first letters, upper-cased in the
// user's locale. Any other root (a Linux block device) holds the destination when the
// destination's file system is that device, or the destination lies under a place where
// `mountTable` says the device is mounted. A disk image file holds no destination.
bool DestinationOnDrive(const std::string& destination, const std::string& driveRoot,
                        const std::string& mountTable);

// The second rule alone; always false where drives are only letters.
bool DestinationOnVolume(const std::string& destination, const std::string& volume,
                         const std::string& mountTable);
