#include <sys/stat.h>

#include <filesystem>

#include "rawdisk/LinuxDriveDetails.h"
#include "wizard/DestinationCheck.h"

namespace {

namespace fs = std::filesystem;

// The folder as the file system resolves it, links and ".." included, as far as it exists.
fs::path Canonical(const std::string& path) {
  std::error_code error;
  const fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
  return error ? fs::path(path).lexically_normal() : resolved;
}

bool IsUnder(const fs::path& path, const fs::path& folder) {
  const fs::path relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

bool SameDevice(const std::string& destination, const std::string& volume) {
  struct stat device {};
  struct stat folder {};
  return ::stat(volume.c_str(), &device) == 0 && S_ISBLK(device.st_mode) &&
         ::stat(destination.c_str(), &folder) == 0 && folder.st_dev == device.st_rdev;
}

}  // namespace

bool DestinationOnVolume(const std::string& destination, const std::string& volume,
                         const std::string& mountTable) {
  if (SameDevice(destination, volume)) return true;
  const fs::path folder = Canonical(destination);
  for (const std::string& mountPoint : MountPointsOf(ReadMountTable(mountTable), volume)) {
    if (IsUnder(folder, Canonical(mountPoint))) return true;
  }
  return false;
}
