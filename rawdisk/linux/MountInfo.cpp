/*
 * Parses the kernel's mountinfo table into TMountInfo records, reads the value of one super option
 * from such a record, and asks the kernel which mount holds a path. ReadMountInfo hands each line
 * of the table to ParseLine and keeps only the lines that parse. SuperOption works on the
 * SuperOptions text that a parsed record carries. MountIdOf stands apart and goes through statx.
 */
#include "rawdisk/linux/MountInfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "rawdisk/linux/LinuxDriveDetails.h"

namespace {

#ifndef STATX_MNT_ID
// Defined when the system headers lack it, so the request still compiles; the mask check in
// MountIdOf then decides whether the kernel answered.
constexpr unsigned STATX_MNT_ID = 0x1000U;
#endif

// "ID PARENT MAJOR:MINOR ROOT MOUNT-POINT OPTIONS [TAGS...] - TYPE SOURCE SUPER-OPTIONS"
bool ParseLine(const std::string& line, TMountInfo& mount) {
  std::istringstream fields(line);
  std::string parent, device, root, mountPoint, options, word;
  if (!(fields >> mount.Id >> parent >> device >> root >> mountPoint >> options)) return false;
  // Skips the optional tags up to the "-" separator; a line that ends first leaves word unequal to
  // "-" and is refused.
  while (fields >> word && word != "-") {
  }
  std::string source;
  if (word != "-" || !(fields >> mount.FileSystem >> source)) return false;
  // Super options may be absent; the field then stays empty and the line still counts.
  fields >> mount.SuperOptions;
  unsigned majorNumber = 0;
  unsigned minorNumber = 0;
  // "8:17" gives major 8 and minor 17.
  if (std::sscanf(device.c_str(), "%u:%u", &majorNumber, &minorNumber) != 2) return false;
  mount.Device = makedev(majorNumber, minorNumber);
  mount.MountPoint = DecodeMountEscapes(mountPoint);
  mount.Source = DecodeMountEscapes(source);
  return true;
}

}  // namespace

std::vector<TMountInfo> ReadMountInfo(const std::filesystem::path& table) {
  std::vector<TMountInfo> mounts;
  std::ifstream lines(table);
  std::string line;
  while (std::getline(lines, line)) {
    TMountInfo mount;
    if (ParseLine(line, mount)) mounts.push_back(std::move(mount));
  }
  return mounts;
}

// Options are separated by commas; a comma inside a value is written escaped.
std::string SuperOption(const TMountInfo& mount, const std::string& key) {
  std::istringstream options(mount.SuperOptions);
  std::string option;
  while (std::getline(options, option, ',')) {
    if (option.size() > key.size() && option.compare(0, key.size(), key) == 0 &&
        option[key.size()] == '=') {
      // Key "upperdir" matches "upperdir=/a" but not "upperdirs=/a"; "upperdir=" alone yields an
      // empty value.
      return DecodeMountEscapes(option.substr(key.size() + 1));
    }
  }
  return {};
}

uint64_t MountIdOf(const std::string& path) {
  struct statx status {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_MNT_ID, &status) != 0) return 0;
  // 0 when the kernel did not fill in the mount ID.
  return (status.stx_mask & STATX_MNT_ID) != 0 ? status.stx_mnt_id : 0;
}
