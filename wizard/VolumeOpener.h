#pragma once
// Asking the system to open a drive that the user may not open: the way the desktop's disk
// tools get read-only access, with the user's consent, without running as the administrator.

#include <functional>
#include <memory>
#include <string>

#include "rawdisk/VolumeAccess.h"

// The volume of `drive`, opened read-only by the system on the user's behalf; null, with
// `refusal` telling why, when the system has no such service or the user declines.
using TVolumeOpener =
    std::function<std::unique_ptr<TVolumeAccess>(const std::string& drive, std::string& refusal)>;

// The platform's opener; empty where the system has none.
TVolumeOpener PlatformVolumeOpener();
