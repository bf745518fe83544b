/*
 * Builds a throwaway machine in a fresh temporary folder: a sys tree whose block folder links into
 * devices, a dev folder with device files and by-label and by-uuid links, and a mounts file, all
 * removed again by the destructor. Each public Add method first tags the folders of a bus chain
 * with SetBus. It then calls AddDisk, which writes size and removable under
 * devices/<parent>/block/<name> and links that folder from block/<name>. Details such as vendor,
 * model, name and type are then written into the parent folder. AddPartition resolves the block
 * link, so the disk must be added before its partitions. Paths hands the three roots to the code
 * under test.
 */
#include "FakeSysfs.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

TFakeSysfs::TFakeSysfs() {
  // mkdtemp fills in the six X characters in place, so afterwards the string holds the unique
  // folder name; it fails with a null result, and that is turned into an exception.
  std::string pattern = (fs::temp_directory_path() / "diruruzuz-sysfs-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  Root = pattern;
  Sys = Root / "sys";
  Dev = Root / "dev";
  Mounts = Root / "mounts";
  fs::create_directories(Sys / "block");
  fs::create_directories(Dev);
  // The table starts with two unrelated entries whose devices are not under Dev, so lines added
  // later by AddMountLine always sit beside entries that name no fake drive.
  Write(Mounts, "proc /proc proc rw,nosuid 0 0\n/dev/sda2 / ext4 rw,relatime 0 0\n");
}

TFakeSysfs::~TFakeSysfs() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing; a folder that cannot be removed is
  // simply left behind.
  fs::remove_all(Root, ignored);
}

TSysfsPaths TFakeSysfs::Paths() const {
  return {Sys, Dev, Mounts};
}

void TFakeSysfs::Write(const fs::path& file, const std::string& text) {
  // Creating the parent folders first lets callers write deep files such as devices/.../vendor in
  // one call; an existing file is truncated by the ofstream.
  fs::create_directories(file.parent_path());
  std::ofstream out(file);
  out << text;
}

void TFakeSysfs::SetBus(const std::string& deviceDir, const std::string& bus) {
  const fs::path dir = Sys / "devices" / deviceDir;
  fs::create_directories(dir);
  // Several readers share the usb1 and controller folders, so a second call for the same folder
  // keeps the link it already has; creating it again would throw.
  if (fs::is_symlink(dir / "subsystem")) return;
  // The link is relative, so it stays valid wherever Root lies: for
  // devices/pci0000:00/0000:00:14.0/usb1 it is ../../../../bus/usb. The bus folder itself is not
  // created here.
  fs::create_directory_symlink(fs::relative(Sys / "bus" / bus, dir), dir / "subsystem");
}

fs::path TFakeSysfs::AddDisk(const std::string& name, const std::string& parent, uint64_t sectors,
                             const std::string& removable) {
  const fs::path parentDir = Sys / "devices" / parent;
  const fs::path diskDir = parentDir / "block" / name;
  Write(diskDir / "size", std::to_string(sectors) + "\n");
  Write(diskDir / "removable", removable + "\n");
  // Points the disk's device link back at the parent two levels up, as ../.. from block/<name>.
  fs::create_directory_symlink(fs::relative(parentDir, diskDir), diskDir / "device");
  // For a parent P this link reads ../devices/P/block/<name>; adding the same name twice throws,
  // because the link already exists.
  fs::create_directory_symlink(fs::relative(diskDir, Sys / "block"), Sys / "block" / name);
  return diskDir;
}

void TFakeSysfs::AddUsbCardReader(const std::string& name, uint64_t sectors,
                                  const std::string& removable, const std::string& vendor,
                                  const std::string& model) {
  // Each reader on its own port, so several can be plugged in at once.
  const std::string port = "usb1/1-" + name;
  // Three usb levels are tagged (the hub, the port and the interface), and the SCSI chain below
  // them is nested inside the interface folder.
  SetBus("pci0000:00/0000:00:14.0/usb1", "usb");
  SetBus("pci0000:00/0000:00:14.0/" + port, "usb");
  SetBus("pci0000:00/0000:00:14.0/" + port + "/1-" + name + ":1.0", "usb");
  const std::string scsi =
      "pci0000:00/0000:00:14.0/" + port + "/1-" + name + ":1.0/host6/target6:0:0/6:0:0:0";
  SetBus(scsi, "scsi");
  AddDisk(name, scsi, sectors, removable);
  // SCSI pads vendor and model with spaces.
  Write(Sys / "devices" / scsi / "vendor", vendor + "  \n");
  Write(Sys / "devices" / scsi / "model", model + "    \n");
  // SCSI peripheral type 0 is a direct-access disk, unlike the type 5 written for optical drives.
  Write(Sys / "devices" / scsi / "type", "0\n");
}

void TFakeSysfs::AddSdSlot(const std::string& name, uint64_t sectors, const std::string& cardName) {
  const std::string card = "pci0000:00/0000:00:1e.6/mmc_host/" + name + "/" + name + ":aaaa";
  SetBus(card, "mmc");
  // Internal slots report removable 0 even though the card can be taken out.
  AddDisk(name, card, sectors, "0");
  Write(Sys / "devices" / card / "name", cardName + "\n");
  Write(Sys / "devices" / card / "type", "SD\n");
}

void TFakeSysfs::AddEmbeddedMmc(const std::string& name, uint64_t sectors) {
  const std::string card = "platform/fe330000.mmc/mmc_host/" + name + "/" + name + ":0001";
  SetBus(card, "mmc");
  AddDisk(name, card, sectors, "0");
  Write(Sys / "devices" / card / "name", "DA4032\n");
  Write(Sys / "devices" / card / "type", "MMC\n");
  // The two boot areas appear as disks of their own under the same card folder, each 8192 sectors
  // (4 MiB at 512 bytes).
  AddDisk(name + "boot0", card, 8192, "0");
  AddDisk(name + "boot1", card, 8192, "0");
}

void TFakeSysfs::AddSataDisk(const std::string& name, uint64_t sectors) {
  const std::string scsi = "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0";
  SetBus(scsi, "scsi");
  AddDisk(name, scsi, sectors, "0");
  // The vendor is padded to eight characters, as SCSI reports it.
  Write(Sys / "devices" / scsi / "vendor", "ATA     \n");
  Write(Sys / "devices" / scsi / "model", "Samsung SSD 870\n");
  Write(Sys / "devices" / scsi / "type", "0\n");
}

void TFakeSysfs::AddOpticalDrive(const std::string& name, bool onUsb) {
  std::string scsi = "pci0000:00/0000:00:17.0/ata2/host1/target1:0:0/1:0:0:0";
  if (onUsb) {
    // Only the port level is tagged usb here, and the SCSI host sits below it.
    SetBus("pci0000:00/0000:00:14.0/usb2/2-1", "usb");
    scsi = "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host7/target7:0:0/7:0:0:0";
  }
  SetBus(scsi, "scsi");
  // A disc is in the drive, so its size is not 0.
  AddDisk(name, scsi, 1400000, "1");
  Write(Sys / "devices" / scsi / "type", "5\n");
}

void TFakeSysfs::AddLoopDevice(const std::string& name, uint64_t sectors,
                               const std::string& removable, const std::string& backingFile) {
  // Loop devices live under devices/virtual/block and get no device link and no bus, unlike the
  // disks built by AddDisk.
  const fs::path diskDir = Sys / "devices" / "virtual" / "block" / name;
  Write(diskDir / "size", std::to_string(sectors) + "\n");
  Write(diskDir / "removable", removable + "\n");
  // Only an attached loop device has a loop/backing_file; an empty backingFile leaves the loop
  // folder out entirely.
  if (!backingFile.empty()) Write(diskDir / "loop" / "backing_file", backingFile + "\n");
  fs::create_directory_symlink(fs::relative(diskDir, Sys / "block"), Sys / "block" / name);
}

void TFakeSysfs::AddPartition(const std::string& disk, const std::string& name, uint64_t sectors) {
  // canonical follows block/<disk> to the real disk folder, so the partition sits inside it as it
  // does in sysfs; it throws when the disk was never added.
  const fs::path partDir = fs::canonical(Sys / "block" / disk) / name;
  Write(partDir / "size", std::to_string(sectors) + "\n");
  // The partition number is the trailing run of digits: for "sdb10" the last non-digit is 'b' at
  // index 2, giving "10"; for "mmcblk0p1" it is 'p' at index 7, giving "1".
  Write(partDir / "partition", name.substr(name.find_last_not_of("0123456789") + 1) + "\n");
}

void TFakeSysfs::AddDeviceNode(const std::string& name, fs::perms permissions) {
  // An empty regular file is written first, then its permissions are set, so perms::none makes it
  // unopenable for a non-root user.
  Write(Dev / name, "");
  fs::permissions(Dev / name, permissions);
}

void TFakeSysfs::AddLabel(const std::string& escapedLabel, const std::string& device) {
  fs::create_directories(Dev / "disk" / "by-label");
  // The link text ../../<device> is relative to dev/disk/by-label, so it resolves to dev/<device>
  // whether or not that file exists.
  fs::create_symlink("../../" + device, Dev / "disk" / "by-label" / escapedLabel);
}

void TFakeSysfs::AddUuidLink(const std::string& uuid, const std::string& device) {
  fs::create_directories(Dev / "disk" / "by-uuid");
  fs::create_symlink("../../" + device, Dev / "disk" / "by-uuid" / uuid);
}

void TFakeSysfs::AddMountLine(const std::string& line) {
  // Appending keeps the two starting entries and any earlier lines.
  std::ofstream out(Mounts, std::ios::app);
  out << line << "\n";
}
