#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "rawdisk/DestinationCheck.h"
#include "rawdisk/linux/MountInfo.h"

namespace {

namespace fs = std::filesystem;

// Stacks of devices and mounts are a few levels deep; this ends any loop among them.
constexpr int kDeepestStack = 16;
// /dev/fuse, which every FUSE file system's process holds open.
const dev_t kFuseDevice = makedev(10, 229);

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

std::string FirstLine(const fs::path& file) {
  std::string line;
  std::getline(std::ifstream(file), line);
  return line;
}

bool SameFile(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// The mount that the kernel says holds `folder`; when it cannot say (an older kernel, or a
// table of a test's own), the deepest mount point over the folder, the later of two at the
// same place, since a later mount hides an earlier one. Null when none is over it.
const TMountInfo* MountHolding(const fs::path& folder, const std::vector<TMountInfo>& mounts) {
  if (const uint64_t id = MountIdOf(folder.string())) {
    for (const TMountInfo& mount : mounts) {
      if (mount.Id == id) return &mount;
    }
  }
  const TMountInfo* holding = nullptr;
  size_t holdingDepth = 0;
  for (const TMountInfo& mount : mounts) {
    const fs::path target = Resolved(mount.MountPoint);
    if (!IsUnder(folder, target) || Depth(target) < holdingDepth) continue;
    holding = &mount;
    holdingDepth = Depth(target);
  }
  return holding;
}

bool IsFuse(const TMountInfo& mount) {
  return mount.FileSystem == "fuse" || mount.FileSystem.rfind("fuse.", 0) == 0 ||
         mount.FileSystem == "fuseblk";
}

// The card by identity: its block device, or its image file by device and inode, so that
// no other name for it (a link, a hard link, a path through a bind mount) passes for
// another drive. A loop device's backing file is the card as much as the device is.
// Whatever is written through a device or a file built on the card is written onto it.
class TCardIdentity {
 public:
  TCardIdentity(const std::string& volume, const TSystemTables& tables) : Tables(tables) {
    struct stat card {};
    if (::stat(volume.c_str(), &card) != 0) return;
    if (S_ISREG(card.st_mode)) CardFiles.push_back(card);
    if (S_ISBLK(card.st_mode)) {
      CardDevice = card.st_rdev;
      CardPlace = SysfsPathOf(card.st_rdev);
      const std::string backing =
          CardPlace.empty() ? std::string() : FirstLine(CardPlace / "loop" / "backing_file");
      struct stat file {};
      if (!backing.empty() && ::stat(backing.c_str(), &file) == 0 && S_ISREG(file.st_mode)) {
        CardFiles.push_back(file);
      }
    }
    Known = CardDevice.has_value() || !CardFiles.empty();
    Mounts = ReadMountInfo(Tables.MountTable);
  }

  // The folder, or the nearest existing folder above it, lies in a file system that is
  // written onto the card.
  bool HoldsFolder(const std::string& destination, int depth = 0) const {
    if (!Known || depth > kDeepestStack) return false;
    const fs::path folder = NearestExisting(Resolved(destination));
    struct stat status {};
    if (::stat(folder.c_str(), &status) == 0 && HoldsDevice(status.st_dev, depth)) return true;
    const TMountInfo* mount = MountHolding(folder, Mounts);
    return mount != nullptr && HoldsMount(*mount, depth);
  }

 private:
  // The mount's device, its source, an overlay's upper or work folder, or, for a FUSE file
  // system that names no source of its own, the files its process has open.
  bool HoldsMount(const TMountInfo& mount, int depth) const {
    if (HoldsDevice(mount.Device, depth)) return true;
    struct stat source {};
    const bool sourceIsFile = !mount.Source.empty() && mount.Source[0] == '/' &&
                              ::stat(mount.Source.c_str(), &source) == 0;
    if (sourceIsFile && HoldsFile(mount.Source, source, depth)) return true;
    for (const char* key : {"upperdir", "workdir"}) {
      const std::string folder = SuperOption(mount, key);
      if (!folder.empty() && HoldsFolder(folder, depth + 1)) return true;
    }
    return IsFuse(mount) && !sourceIsFile && AFuseProcessHasTheCardOpen();
  }

  // A file's bytes lie on the card: it is the card's image or its device, a device built on
  // the card, or a file or folder in a file system on the card.
  bool HoldsFile(const std::string& path, const struct stat& status, int depth) const {
    if (IsTheCard(status)) return true;
    if (S_ISBLK(status.st_mode)) return HoldsDevice(status.st_rdev, depth);
    return (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) && HoldsFolder(path, depth + 1);
  }

  bool IsTheCard(const struct stat& status) const {
    if (S_ISBLK(status.st_mode)) return status.st_rdev == CardDevice;
    for (const struct stat& file : CardFiles) {
      if (S_ISREG(status.st_mode) && SameFile(status, file)) return true;
    }
    return false;
  }

  // The device is the card, a partition of it, or built on one of those.
  bool HoldsDevice(dev_t device, int depth) const {
    if (device == CardDevice) return true;
    const fs::path place = SysfsPathOf(device);
    return !place.empty() && PlaceBuiltOnCard(place, depth);
  }

  // A partition lies under its disk in sysfs; a device-mapper or md device (an encrypted or
  // logical volume, a RAID) names what it is built on under slaves/; a loop device writes
  // into its backing file, which may itself be a device.
  bool PlaceBuiltOnCard(const fs::path& place, int depth) const {
    if (!CardPlace.empty() && IsUnder(place, CardPlace)) return true;
    if (depth > kDeepestStack) return false;
    const std::string backing = FirstLine(place / "loop" / "backing_file");
    struct stat status {};
    if (!backing.empty() && ::stat(backing.c_str(), &status) == 0 &&
        HoldsFile(backing, status, depth + 1)) {
      return true;
    }
    std::error_code error;
    for (fs::directory_iterator entry(place / "slaves", error), end; !error && entry != end;
         entry.increment(error)) {
      std::error_code linkError;
      const fs::path slave = fs::canonical(entry->path(), linkError);
      if (!linkError && PlaceBuiltOnCard(slave, depth + 1)) return true;
    }
    return false;
  }

  // The block device's place in sysfs ("/sys/devices/.../block/sdb/sdb1"); empty when unknown.
  fs::path SysfsPathOf(dev_t device) const {
    std::error_code error;
    const std::string number = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    const fs::path path = fs::canonical(fs::path(Tables.SysRoot) / "dev" / "block" / number, error);
    return error ? fs::path() : path;
  }

  // A FUSE file system's process reads and writes what it serves through the files it
  // holds open. Which process serves which mount the system does not tell, so any process
  // that serves one (holds /dev/fuse) and holds the card, or a device on it, open counts.
  bool AFuseProcessHasTheCardOpen() const {
    std::error_code error;
    for (fs::directory_iterator process(Tables.ProcRoot, error), end; !error && process != end;
         process.increment(error)) {
      const std::string name = process->path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      if (ServesFuseOnCard(process->path() / "fd")) return true;
    }
    return false;
  }

  bool ServesFuseOnCard(const fs::path& descriptors) const {
    bool servesFuse = false;
    bool holdsCard = false;
    std::error_code error;
    for (fs::directory_iterator entry(descriptors, error), end; !error && entry != end;
         entry.increment(error)) {
      struct stat status {};
      if (::stat(entry->path().c_str(), &status) != 0) continue;
      servesFuse = servesFuse || (S_ISCHR(status.st_mode) && status.st_rdev == kFuseDevice);
      holdsCard = holdsCard || IsTheCard(status) ||
                  (S_ISBLK(status.st_mode) && HoldsDevice(status.st_rdev, 0));
    }
    return servesFuse && holdsCard;
  }

  const TSystemTables& Tables;
  std::optional<dev_t> CardDevice;
  std::vector<struct stat> CardFiles;  // its image, or the loop device's backing file
  bool Known = false;
  fs::path CardPlace;
  std::vector<TMountInfo> Mounts;
};

}  // namespace

bool DestinationOnVolume(const std::string& destination, const std::string& volume,
                         const TSystemTables& tables) {
  return TCardIdentity(volume, tables).HoldsFolder(destination);
}
