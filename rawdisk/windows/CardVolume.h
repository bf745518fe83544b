#pragma once
// Whether a destination folder lies on the volume of the drive being scanned, as Windows
// tells volumes apart: by the unique name of the volume that holds each path. A folder
// mounted into another drive, a `subst` letter or a "\\?\" path can reach the card's volume
// under another letter; an image file's folder is no part of the card.

#include <string>

#include "rawdisk/windows/Win32Api.h"

// The unique name ("\\?\Volume{...}\") of the volume that holds `path`, which need not
// exist yet; empty when the system cannot tell (a network share, Windows 95, 98 and ME).
std::u16string VolumeHolding(TWin32Api& api, const std::string& path);

// True when `driveRoot` is a drive root ("E:\") and `destination` lies on the same volume.
// False for any other source (an image file), and when either volume cannot be told.
bool DestinationOnCardVolume(TWin32Api& api, const std::string& destination,
                             const std::string& driveRoot);
