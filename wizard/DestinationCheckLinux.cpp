/*
 * Decides whether a destination folder lies on a given volume, named by its device path. It first
 * compares device numbers: the folder's file system against the block device itself, then through
 * sysfs against the device's partitions. Failing that, it checks whether the resolved folder sits
 * under any mount point the mount table gives for the volume.
 */
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>

#include "rawdisk/linux/LinuxDriveDetails.h"
#include "wizard/DestinationCheck.h"

namespace {

namespace fs = std::filesystem;

// The folder as the file system resolves it, links and ".." included, as far as it exists.
fs::path Canonical(const std::string& path) {
  std::error_code error;
  // On any error the path is only normalised as text, so the mount-point comparison still has
  // something to work with.
  const fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
  return error ? fs::path(path).lexically_normal() : resolved;
}

bool IsUnder(const fs::path& path, const fs::path& folder) {
  const fs::path relative = path.lexically_relative(folder);
  // Examples: "/media/card/DCIM" under "/media/card" gives "DCIM" (true); the folder itself gives
  // "." (true); "/media/card2" gives "../card2" (false).
  return !relative.empty() && *relative.begin() != "..";
}

// The block device's place in sysfs ("/sys/devices/.../block/sdb/sdb1"); empty when unknown.
fs::path SysfsPathOf(dev_t device, const std::string& sysRoot) {
  std::error_code error;
  // /sys/dev/block/MAJOR:MINOR is a link into the device tree, and a partition's node lies inside
  // its disk's node, which the IsUnder test in OnDevice relies on.
  const fs::path path = fs::canonical(fs::path(sysRoot) / "dev" / "block" /
                                          (std::to_string(major(device)) + ":" +
                                           std::to_string(minor(device))),
                                      error);
  return error ? fs::path() : path;
}

// The folder's file system is the device itself or one of its partitions.
bool OnDevice(const std::string& destination, const std::string& volume,
              const std::string& sysRoot) {
  struct stat device {};
  struct stat folder {};
  // A volume that is not a block device, or either stat failing, leaves the decision to the mount
  // table.
  if (::stat(volume.c_str(), &device) != 0 || !S_ISBLK(device.st_mode) ||
      ::stat(destination.c_str(), &folder) != 0) {
    return false;
  }
  // The volume is the partition (or unpartitioned card) that holds the folder.
  if (folder.st_dev == device.st_rdev) return true;
  const fs::path disk = SysfsPathOf(device.st_rdev, sysRoot);
  const fs::path part = SysfsPathOf(folder.st_dev, sysRoot);
  // The volume is a whole disk and the folder is on one of its partitions.
  return !disk.empty() && !part.empty() && IsUnder(part, disk);
}

}  // namespace

bool DestinationOnVolume(const std::string& destination, const std::string& volume,
                         const TSystemTables& tables) {
  if (OnDevice(destination, volume, tables.SysRoot)) return true;
  const fs::path folder = Canonical(destination);
  for (const std::string& mountPoint :
       MountPointsOf(ReadMountTable(tables.MountTable), volume)) {
    if (IsUnder(folder, Canonical(mountPoint))) return true;
  }
  return false;
}
