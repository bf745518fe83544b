#pragma once
// A mount of a test's own, as a line of the kernel's mountinfo table. Its ID lies beyond
// those the kernel hands out, so the mount that holds a folder is found by its place, as on
// a kernel that cannot tell a path's mount ID.

#include <string>

namespace fixtures {

inline std::string MountInfoEscaped(const std::string& field) {
  std::string escaped;
  for (const char c : field) escaped += c == ' ' ? std::string("\\040") : std::string(1, c);
  return escaped;
}

inline std::string MountInfoLine(const std::string& source, const std::string& mountPoint,
                                 const std::string& fileSystem = "vfat",
                                 const std::string& superOptions = "rw",
                                 const std::string& device = "0:0") {
  static unsigned long long id = 1'000'000'000;
  ++id;
  return std::to_string(id) + " 1 " + device + " / " + MountInfoEscaped(mountPoint) +
         " rw,relatime shared:1 - " + fileSystem + " " + MountInfoEscaped(source) + " " +
         superOptions + "\n";
}

}  // namespace fixtures
