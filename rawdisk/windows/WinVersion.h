#pragma once
// Which Windows the program runs on: its family, which picks the road to a volume, and its
// exact version, whose name tells the 9x road which DOS disk function to try first.

#include <cstdint>
#include <string>

#include "rawdisk/windows/Win32Api.h"

struct TWinVersion {
  std::string VersionName;  // "Windows 98", "Windows 95 with Service Pack 1", "Windows 10"...
  std::string Family;       // "9x" or "NT"; empty on Win32s
  std::string ServicePack;
  uint32_t MajorVersion = 0;
  uint32_t MinorVersion = 0;
  uint32_t BuildNumber = 0;
};

// "Win32S", "9x" or "NT"; empty when the system reports none of these or cannot say.
// Asked afresh at every call.
std::string GetOSFamily(TWin32Api& api);

// Describes the running version. Never fails: whatever cannot be learnt keeps what
// `version` held.
void GetWinVersion(TWin32Api& api, TWinVersion& version);
