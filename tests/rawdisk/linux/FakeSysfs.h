#pragma once
// A made-up machine for the Linux drive list: a sysfs tree, a /dev folder and a mount table
// laid out in a temporary folder the way the kernel and udev lay them out.

#include <cstdint>
#include <filesystem>
#include <string>

#include "rawdisk/linux/LinuxDriveList.h"

class TFakeSysfs {
 public:
  TFakeSysfs();
  ~TFakeSysfs();
  TFakeSysfs(const TFakeSysfs&) = delete;
  TFakeSysfs& operator=(const TFakeSysfs&) = delete;

  TSysfsPaths Paths() const;

  // --- Disks as they appear on real machines; `sectors` 0 is a reader without a medium ---
  void AddUsbCardReader(const std::string& name, uint64_t sectors,
                        const std::string& removable = "1", const std::string& vendor = "Generic",
                        const std::string& model = "STORAGE DEVICE");
  void AddSdSlot(const std::string& name, uint64_t sectors, const std::string& cardName = "SD16G");
  void AddEmbeddedMmc(const std::string& name, uint64_t sectors);
  void AddSataDisk(const std::string& name, uint64_t sectors);
  void AddOpticalDrive(const std::string& name, bool onUsb);
  // A loop device, attached to `backingFile` when it is not empty.
  void AddLoopDevice(const std::string& name, uint64_t sectors, const std::string& removable = "0",
                     const std::string& backingFile = "");

  void AddPartition(const std::string& disk, const std::string& name, uint64_t sectors);
  void AddDeviceNode(const std::string& name, std::filesystem::perms permissions);
  void AddLabel(const std::string& escapedLabel, const std::string& device);
  void AddUuidLink(const std::string& uuid, const std::string& device);
  void AddMountLine(const std::string& line);

 private:
  // A disk whose folder is devices/<parent>/block/<name>, linked from block/<name>.
  std::filesystem::path AddDisk(const std::string& name, const std::string& parent,
                                uint64_t sectors, const std::string& removable);
  void SetBus(const std::string& deviceDir, const std::string& bus);
  static void Write(const std::filesystem::path& file, const std::string& text);

  std::filesystem::path Root;
  std::filesystem::path Sys, Dev, Mounts;
};
