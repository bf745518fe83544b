/*
 * Reads the system's version record through the Win32 layer and turns it into a family name, or
 * into a TWinVersion with numbers, a readable name and a service-pack text. Both public functions
 * start from a fresh zeroed record with its size set. When the query fails, GetOSFamily answers an
 * empty string and GetWinVersion leaves the caller's record as it was.
 */
#include "rawdisk/windows/WinVersion.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

bool AskVersion(TWin32Api& api, Win32::TOsVersionInfoA& info) {
  // Resetting zeroes every field the system might not fill, so szCSDVersion is zero-ended at least
  // by its padding.
  info = Win32::TOsVersionInfoA{};
  info.dwOSVersionInfoSize = sizeof info;
  return api.GetVersionExA(info);
}

// The service-pack text as the system gave it, never reading past its 128 characters.
std::string CsdText(const Win32::TOsVersionInfoA& info) {
  return std::string(info.szCSDVersion, strnlen(info.szCSDVersion, sizeof info.szCSDVersion));
}

bool ContainsLetter(const std::string& text, char letter) {
  return std::any_of(text.begin(), text.end(), [letter](char c) {
    // Both sides are compared in upper case, so the letter passed in must be upper case; a "c" in
    // the text matches 'C'.
    return std::toupper(static_cast<unsigned char>(c)) == letter;
  });
}

// The 9x family's versions by minor version and the letters of the service-pack text.
void Describe9x(const Win32::TOsVersionInfoA& info, TWinVersion& version) {
  const std::string csd = CsdText(info);
  version.Family = "9x";
  version.ServicePack.clear();
  switch (info.dwMinorVersion) {
    case 0:
      version.VersionName = "Windows 95 Original";
      // Order matters: the 'B' test runs last and wins. A text " C" gives OSR2, a text " B" gives
      // Windows 95 with Service Pack 1, and a text with both letters gives the latter.
      if (ContainsLetter(csd, 'C')) version.VersionName = "Windows 95 OSR2";
      if (ContainsLetter(csd, 'B')) {
        version.VersionName = "Windows 95";
        version.ServicePack = "Service Pack 1";
      }
      break;
    case 10:
      version.VersionName = ContainsLetter(csd, 'A') ? "Windows 98 Second Edition" : "Windows 98";
      break;
    case 90:
      version.VersionName = "Windows ME";
      break;
    default:
      // An unknown minor version clears the name and returns before BuildNumber is set, so
      // BuildNumber keeps the caller's value; Family is already "9x".
      version.VersionName.clear();
      return;
  }
  // Only the low 16 bits of the 9x build field are kept.
  version.BuildNumber = info.dwBuildNumber & 0xFFFF;
}

// NT versions under the names their users know them by. Versions that share a number
// (Vista and Server 2008, 7 and Server 2008 R2...) are named after the desktop edition; 10
// and 11 share 10.0 and are told apart by the build.
std::string NtVersionName(uint32_t major, uint32_t minor, uint32_t build) {
  struct TNtName {
    uint32_t Major, Minor;
    const char* Name;
  };
  static constexpr TNtName Names[] = {
      {3, 51, "Windows NT 3.51"},
      {4, 0, "Windows NT 4.0"},
      {5, 0, "Windows 2000"},
      {5, 1, "Windows XP"},
      {5, 2, "Windows XP x64 Edition"},
      {6, 0, "Windows Vista"},
      {6, 1, "Windows 7"},
      {6, 2, "Windows 8"},
      {6, 3, "Windows 8.1"},
  };
  constexpr uint32_t FirstBuildOfWindows11 = 22000;
  if (major == 10 && minor == 0)
    return build >= FirstBuildOfWindows11 ? "Windows 11" : "Windows 10";
  for (const TNtName& name : Names)
    if (name.Major == major && name.Minor == minor) return name.Name;
  // Unlisted pairs fall back to their numbers: 6.4 gives "Windows NT 6.4".
  return "Windows NT " + std::to_string(major) + "." + std::to_string(minor);
}

}  // namespace

std::string GetOSFamily(TWin32Api& api) {
  Win32::TOsVersionInfoA info;
  if (!AskVersion(api, info)) return "";
  switch (info.dwPlatformId) {
    case Win32::PlatformWin32s:
      return "Win32S";
    case Win32::PlatformWindows:
      return "9x";
    case Win32::PlatformNT:
      return "NT";
    default:
      return "";
  }
}

void GetWinVersion(TWin32Api& api, TWinVersion& version) {
  Win32::TOsVersionInfoA info;
  if (!AskVersion(api, info)) return;
  version.MajorVersion = info.dwMajorVersion;
  version.MinorVersion = info.dwMinorVersion;
  switch (info.dwPlatformId) {
    case Win32::PlatformWin32s:
      version.VersionName = "Windows 3.x + Win32";
      version.ServicePack.clear();
      version.Family.clear();
      break;
    case Win32::PlatformWindows:
      Describe9x(info, version);
      break;
    case Win32::PlatformNT:
      version.Family = "NT";
      version.BuildNumber = info.dwBuildNumber;
      version.ServicePack = CsdText(info);
      version.VersionName =
          NtVersionName(info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber);
      break;
    default:
      // An unknown platform returns after the major and minor versions have already been written,
      // and touches nothing else.
      return;
  }
  // For example, "Windows XP" with "Service Pack 3" becomes "Windows XP with Service Pack 3". The
  // Win32s and 9x branches clear ServicePack before this test, except where Windows 95 Service
  // Pack 1 sets it.
  if (!version.ServicePack.empty()) version.VersionName += " with " + version.ServicePack;
}
