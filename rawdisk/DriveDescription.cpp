#include "rawdisk/DriveDescription.h"

#include <array>
#include <cstdio>

std::string FormatDriveSize(int64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  static constexpr std::array<const char*, 5> Units = {"KB", "MB", "GB", "TB", "PB"};
  double value = static_cast<double>(bytes) / 1024;
  size_t unit = 0;
  // Move up a unit once the rounded figure would read 1024 or more.
  while (value >= 1023.95 && unit + 1 < Units.size()) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  // One decimal below ten, where it tells cards apart; whole numbers above.
  if (value < 9.95)
    std::snprintf(text, sizeof text, "%.1f %s", value, Units[unit]);
  else
    std::snprintf(text, sizeof text, "%.0f %s", value, Units[unit]);
  return text;
}

std::string DescribeDrive(const TDriveInfo& drive) {
  std::string line = drive.Root + "  " + FormatDriveSize(drive.SizeBytes);
  if (!drive.Label.empty()) line += "  " + drive.Label;

  std::string details = drive.Model;
  if (!drive.MountPoint.empty()) {
    if (!details.empty()) details += ", ";
    details += "mounted at " + drive.MountPoint;
  }
  if (!details.empty()) line += "  (" + details + ")";
  return line;
}
