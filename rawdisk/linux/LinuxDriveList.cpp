#include "rawdisk/linux/LinuxDriveList.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <system_error>

#include "rawdisk/DriveListErrors.h"
#include "rawdisk/linux/LinuxDriveDetails.h"

namespace fs = std::filesystem;

namespace {

// sysfs gives sizes in 512-byte units whatever the device's sector size.
constexpr int64_t SysfsSectorBytes = 512;

// SCSI peripheral type of a CD or DVD drive.
constexpr const char* ScsiTypeOptical = "5";

std::string Trimmed(const std::string& text) {
  const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  auto first = std::find_if(text.begin(), text.end(), notSpace);
  auto last = std::find_if(text.rbegin(), text.rend(), notSpace).base();
  return first < last ? std::string(first, last) : std::string();
}

// The first line of a sysfs attribute, trimmed; empty when it is missing or unreadable.
std::string ReadAttribute(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return Trimmed(line);
}

int64_t ReadSizeBytes(const fs::path& deviceDir) {
  try {
    return std::stoll(ReadAttribute(deviceDir / "size")) * SysfsSectorBytes;
  } catch (const std::exception&) {
    return 0;
  }
}

// Orders names as people do: "sdb2" before "sdb10", "sdb" before "sdc".
bool NaturalLess(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (std::isdigit(static_cast<unsigned char>(a[i])) &&
        std::isdigit(static_cast<unsigned char>(b[j]))) {
      size_t endA = i, endB = j;
      while (endA < a.size() && std::isdigit(static_cast<unsigned char>(a[endA]))) ++endA;
      while (endB < b.size() && std::isdigit(static_cast<unsigned char>(b[endB]))) ++endB;
      std::string numberA = a.substr(i, endA - i), numberB = b.substr(j, endB - j);
      numberA.erase(0, std::min(numberA.find_first_not_of('0'), numberA.size()));
      numberB.erase(0, std::min(numberB.find_first_not_of('0'), numberB.size()));
      if (numberA.size() != numberB.size()) return numberA.size() < numberB.size();
      if (numberA != numberB) return numberA < numberB;
      i = endA;
      j = endB;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  return a.size() - i < b.size() - j;
}

std::vector<std::string> SortedNames(std::vector<std::string> names) {
  std::sort(names.begin(), names.end(), NaturalLess);
  return names;
}

// The names of the machine's block devices (disks, not partitions). Empty without sysfs.
std::vector<std::string> BlockDeviceNames(const fs::path& blockDir) {
  std::vector<std::string> names;
  std::error_code error;
  if (!fs::exists(blockDir, error)) return names;
  fs::directory_iterator entry(blockDir, error), end;
  for (; !error && entry != end; entry.increment(error))
    names.push_back(entry->path().filename().string());
  if (error)
    throw EInOutError(
        "Cannot list the block devices in " + blockDir.string() + ": " + error.message(),
        static_cast<uint32_t>(error.value()));
  return SortedNames(names);
}

// The disk's partitions: the folders inside its sysfs folder that carry a partition number.
std::vector<std::string> PartitionNames(const fs::path& diskDir) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator entry(diskDir, error), end; !error && entry != end;
       entry.increment(error)) {
    std::error_code statError;
    if (fs::exists(entry->path() / "partition", statError))
      names.push_back(entry->path().filename().string());
  }
  return SortedNames(names);
}

// Whether the device folder (a resolved path under devices/) or any folder above it belongs
// to one of the buses of removable media.
bool SitsOnRemovableBus(const fs::path& deviceDir, const fs::path& devicesRoot) {
  const fs::path inside = deviceDir.lexically_relative(devicesRoot);
  if (inside.empty() || *inside.begin() == "..") return false;
  for (fs::path dir = deviceDir; dir != devicesRoot; dir = dir.parent_path()) {
    std::error_code error;
    const std::string bus = fs::read_symlink(dir / "subsystem", error).filename().string();
    if (!error && (bus == "usb" || bus == "mmc")) return true;
  }
  return false;
}

bool IsVirtual(const fs::path& deviceDir, const fs::path& devicesRoot) {
  const fs::path inside = deviceDir.lexically_relative(devicesRoot);
  return !inside.empty() && *inside.begin() == "virtual";
}

bool IsOptical(const std::string& name, const fs::path& diskDir) {
  return name.starts_with("sr") || ReadAttribute(diskDir / "device" / "type") == ScsiTypeOptical;
}

// An eMMC soldered to the board sits on the MMC bus like an SD card but is a fixed disk; it
// shows itself by its boot areas (mmcblk0boot0, ...), which are listed as disks of their own
// and are never a drive to scan either, like its rpmb and general-purpose areas.
bool IsEmbeddedMmc(const std::string& name, const fs::path& blockDir) {
  if (!name.starts_with("mmcblk")) return false;
  const size_t numberEnd = name.find_first_not_of("0123456789", 6);
  if (numberEnd != std::string::npos) return true;  // mmcblk0boot0, mmcblk0rpmb, mmcblk0gp1
  std::error_code error;
  return fs::exists(blockDir / (name + "boot0"), error);
}

bool IsRemovableDisk(const std::string& name, const fs::path& diskDir, const TSysfsPaths& paths) {
  const fs::path devicesRoot = paths.SysRoot / "devices";
  std::error_code error;
  fs::path deviceDir = fs::weakly_canonical(diskDir, error);
  if (error) return false;
  const fs::path resolvedDevicesRoot = fs::weakly_canonical(devicesRoot, error);
  if (error) return false;

  if (IsVirtual(deviceDir, resolvedDevicesRoot) || IsOptical(name, diskDir) ||
      IsEmbeddedMmc(name, paths.SysRoot / "block"))
    return false;
  return ReadAttribute(diskDir / "removable") == "1" ||
         SitsOnRemovableBus(deviceDir, resolvedDevicesRoot);
}

// The file a loop device reads, when it is attached to one: an image of a card, which the
// user made (with dd or ddrescue) and attached to read it as a drive. Empty for any other
// device.
std::string LoopBackingFile(const fs::path& diskDir) {
  return ReadAttribute(diskDir / "loop" / "backing_file");
}

// Maker and model of the reader (USB, SCSI) or of the card itself (MMC/SD).
std::string DiskModel(const fs::path& diskDir) {
  const fs::path device = diskDir / "device";
  std::string model =
      Trimmed(ReadAttribute(device / "vendor") + " " + ReadAttribute(device / "model"));
  return model.empty() ? ReadAttribute(device / "name") : model;
}

// sysfs writes the "/" of nested device names (cciss/c0d0) as "!".
std::string DevicePath(const fs::path& devRoot, std::string name) {
  std::replace(name.begin(), name.end(), '!', '/');
  return (devRoot / name).string();
}

}  // namespace

std::vector<TDriveInfo> ListRemovableDrives(const TSysfsPaths& paths) {
  const fs::path blockDir = paths.SysRoot / "block";
  const std::map<std::string, std::string> labels =
      ReadVolumeLabels(paths.DevRoot / "disk" / "by-label");
  const std::vector<TMountEntry> mounts = ReadMountTable(paths.MountTable);

  std::vector<TDriveInfo> drives;
  auto addDrive = [&](const std::string& name, int64_t sizeBytes, const std::string& model) {
    TDriveInfo drive;
    drive.Root = DevicePath(paths.DevRoot, name);
    drive.SizeBytes = sizeBytes;
    auto label = labels.find(name);
    if (label != labels.end()) drive.Label = label->second;
    drive.Model = model;
    drive.MountPoint = MountPointOf(mounts, drive.Root);
    drives.push_back(drive);
  };

  for (const std::string& disk : BlockDeviceNames(blockDir)) {
    const fs::path diskDir = blockDir / disk;
    const std::string image = LoopBackingFile(diskDir);
    if (image.empty() && !IsRemovableDisk(disk, diskDir, paths)) continue;
    const int64_t diskBytes = ReadSizeBytes(diskDir);
    if (diskBytes == 0) continue;  // no medium in the reader

    const std::string model =
        image.empty() ? DiskModel(diskDir) : "image " + fs::path(image).filename().string();
    const std::vector<std::string> partitions = PartitionNames(diskDir);
    for (const std::string& partition : partitions) {
      const int64_t bytes = ReadSizeBytes(diskDir / partition);
      if (bytes > 0) addDrive(partition, bytes, model);
    }
    if (partitions.empty()) addDrive(disk, diskBytes, model);
  }
  return drives;
}
