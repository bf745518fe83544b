#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "rawdisk/DestinationCheck.h"
#include "rawdisk/linux/LinuxDriveDetails.h"

namespace {

namespace fs = std::filesystem;

// The path as the file system resolves it, links and ".." included, as far as it exists;
// the rest is taken as written. No trailing separator, so that "out/" and "out" compare equal.
fs::path Resolved(const std::string& path) {
  std::error_code error;
  fs::path resolved = fs::absolute(path, error);
  if (error) return fs::path(path).lexically_normal();
  fs::path canonical = fs::weakly_canonical(resolved, error);
  resolved = error ? resolved.lexically_normal() : canonical;
  if (resolved.has_relative_path() && resolved.filename().empty())
    resolved = resolved.parent_path();
  return resolved;
}

bool IsUnder(const fs::path& path, const fs::path& folder) {
  const fs::path relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

size_t Depth(const fs::path& path) {
  return static_cast<size_t>(std::distance(path.begin(), path.end()));
}

// The folder itself or, when it does not exist yet, the nearest folder above it that does:
// the one whose file system it would be created on.
fs::path NearestExisting(fs::path folder) {
  std::error_code error;
  while (!fs::exists(fs::symlink_status(folder, error)) && folder.has_relative_path()) {
    folder = folder.parent_path();
  }
  return folder;
}

std::string DeviceNumber(dev_t device) {
  return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

// The block device's place in sysfs ("/sys/devices/.../block/sdb/sdb1"); empty when unknown.
fs::path SysfsPathOf(dev_t device, const std::string& sysRoot) {
  std::error_code error;
  const fs::path path =
      fs::canonical(fs::path(sysRoot) / "dev" / "block" / DeviceNumber(device), error);
  return error ? fs::path() : path;
}

std::string FirstLine(const fs::path& file) {
  std::string line;
  std::getline(std::ifstream(file), line);
  return line;
}

// The volume as the system knows it: its own name, and when it is an image file, the loop
// devices that it backs, for a mounted image is written through those.
struct TVolumeNames {
  std::vector<std::string> Names;
  std::vector<dev_t> Devices;
};

void AddLoopDevicesBackedBy(const fs::path& image, const std::string& sysRoot,
                            TVolumeNames& volume) {
  std::error_code error;
  for (fs::directory_iterator entry(fs::path(sysRoot) / "block", error), end;
       !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.rfind("loop", 0) != 0) continue;
    const std::string backing = FirstLine(entry->path() / "loop" / "backing_file");
    if (backing.empty() || Resolved(backing) != image) continue;
    volume.Names.push_back("/dev/" + name);
    unsigned majorNumber = 0;
    unsigned minorNumber = 0;
    if (std::sscanf(FirstLine(entry->path() / "dev").c_str(), "%u:%u", &majorNumber,
                    &minorNumber) == 2) {
      volume.Devices.push_back(makedev(majorNumber, minorNumber));
    }
  }
}

TVolumeNames NamesOf(const std::string& volume, const std::string& sysRoot) {
  TVolumeNames names;
  names.Names.push_back(volume);
  struct stat status {};
  if (::stat(volume.c_str(), &status) != 0) return names;
  if (S_ISBLK(status.st_mode)) names.Devices.push_back(status.st_rdev);
  if (S_ISREG(status.st_mode)) AddLoopDevicesBackedBy(Resolved(volume), sysRoot, names);
  return names;
}

bool BuiltOn(const fs::path& part, const fs::path& disk, const std::string& sysRoot,
             int depth = 0);

// A loop device writes into its backing file: what holds that file holds the loop device's
// file system too.
bool BackingFileBuiltOn(const fs::path& part, const fs::path& disk, const std::string& sysRoot,
                        int depth) {
  const std::string backing = FirstLine(part / "loop" / "backing_file");
  struct stat status {};
  if (backing.empty() || ::stat(backing.c_str(), &status) != 0) return false;
  const fs::path holder = SysfsPathOf(status.st_dev, sysRoot);
  return !holder.empty() && BuiltOn(holder, disk, sysRoot, depth + 1);
}

// The device at sysfs place `part` is the one at `disk`, a partition of it, or built on one
// of those: a device-mapper or md device (an encrypted or logical volume) names what it is
// built on under slaves/, a loop device its backing file.
bool BuiltOn(const fs::path& part, const fs::path& disk, const std::string& sysRoot,
             int depth) {
  if (IsUnder(part, disk)) return true;
  if (depth == 8) return false;  // stacks are a few devices deep; this ends any loop
  if (BackingFileBuiltOn(part, disk, sysRoot, depth)) return true;
  std::error_code error;
  for (fs::directory_iterator entry(part / "slaves", error), end; !error && entry != end;
       entry.increment(error)) {
    std::error_code linkError;
    const fs::path slave = fs::canonical(entry->path(), linkError);
    if (!linkError && BuiltOn(slave, disk, sysRoot, depth + 1)) return true;
  }
  return false;
}

// The folder's file system is one of the devices, a partition of one, or built on one.
bool OnDevice(const fs::path& folder, const std::vector<dev_t>& devices,
              const std::string& sysRoot) {
  struct stat status {};
  if (devices.empty() || ::stat(folder.c_str(), &status) != 0) return false;
  const fs::path part = SysfsPathOf(status.st_dev, sysRoot);
  for (const dev_t device : devices) {
    if (status.st_dev == device) return true;
    const fs::path disk = SysfsPathOf(device, sysRoot);
    if (!disk.empty() && !part.empty() && BuiltOn(part, disk, sysRoot)) return true;
  }
  return false;
}

// The mount that the folder lies in: the deepest mount point over it, the later of two at
// the same place, since a later mount hides an earlier one. Null when none is over it.
const TMountEntry* MountHolding(const fs::path& folder, const std::vector<TMountEntry>& mounts) {
  const TMountEntry* holding = nullptr;
  size_t holdingDepth = 0;
  for (const TMountEntry& mount : mounts) {
    const fs::path target = Resolved(mount.Target);
    if (!IsUnder(folder, target) || Depth(target) < holdingDepth) continue;
    holding = &mount;
    holdingDepth = Depth(target);
  }
  return holding;
}

bool IsMountOf(const TMountEntry& mount, const TVolumeNames& volume) {
  for (const std::string& name : volume.Names) {
    if (!MountPointsOf({mount}, name).empty()) return true;
  }
  return false;
}

}  // namespace

bool DestinationOnVolume(const std::string& destination, const std::string& volume,
                         const TSystemTables& tables) {
  const TVolumeNames names = NamesOf(volume, tables.SysRoot);
  const fs::path folder = Resolved(destination);
  if (OnDevice(NearestExisting(folder), names.Devices, tables.SysRoot)) return true;
  const std::vector<TMountEntry> mounts = ReadMountTable(tables.MountTable);
  const TMountEntry* holding = MountHolding(folder, mounts);
  return holding != nullptr && IsMountOf(*holding, names);
}
