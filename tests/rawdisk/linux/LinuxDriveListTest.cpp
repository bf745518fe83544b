// The Linux road of the removable drive list, run over made-up sysfs trees, and once over the
// machine's own with a real loop device (as root only).

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>

#include "FakeSysfs.h"
#include "rawdisk/DriveListErrors.h"
#include "rawdisk/GetRemovableDrives.h"
#include "rawdisk/linux/LinuxDriveList.h"
#include "support/LoopMount.h"

namespace fs = std::filesystem;

namespace {

// 15523840 sectors of 512 bytes is 7948206080 bytes.
constexpr uint64_t Card8GB = 15523840;  // sectors of 512 bytes
// 976773168 sectors of 512 bytes is 500107862016 bytes.
constexpr uint64_t Disk500GB = 976773168;

// Build lays out one fake machine; Expected lists the names in the exact order the list must
// return them, an empty list meaning nothing qualifies.
struct TMachineCase {
  const char* Name;
  std::function<void(TFakeSysfs&)> Build;
  std::vector<std::string> Expected;  // device names under the /dev folder
};

// A partitioned medium is listed by its partitions and not by its disk, while an empty reader with
// 0 sectors, fixed disks, emmc, optical drives and unattached loop or ram devices list nothing.
const TMachineCase Machines[] = {
    {"usb card reader with unpartitioned card",
     [](TFakeSysfs& m) { m.AddUsbCardReader("sdb", Card8GB); },
     {"sdb"}},
    {"usb card reader without card", [](TFakeSysfs& m) { m.AddUsbCardReader("sdb", 0); }, {}},
    {"usb reader reporting removable 0 with partitioned card",
     [](TFakeSysfs& m) {
       // The reader reports removable "0", yet its partitions are still expected because it hangs
       // off usb.
       m.AddUsbCardReader("sdb", Card8GB, "0");
       m.AddPartition("sdb", "sdb1", 2048);
       // 15523840 - 4096 = 15519744 sectors, leaving room after the 2048-sector first partition.
       m.AddPartition("sdb", "sdb2", Card8GB - 4096);
     },
     {"sdb1", "sdb2"}},
    {"internal sd slot reporting removable 0",
     [](TFakeSysfs& m) {
       m.AddSdSlot("mmcblk0", Card8GB);
       m.AddPartition("mmcblk0", "mmcblk0p1", Card8GB - 8192);
     },
     {"mmcblk0p1"}},
    {"empty internal sd slot", [](TFakeSysfs& m) { m.AddSdSlot("mmcblk0", 0); }, {}},
    {"fixed sata disk",
     [](TFakeSysfs& m) {
       m.AddSataDisk("sda", Disk500GB);
       m.AddPartition("sda", "sda1", 1048576);
       m.AddPartition("sda", "sda2", Disk500GB - 1050624);
     },
     {}},
    {"loop devices, even one flagged removable",
     [](TFakeSysfs& m) {
       m.AddLoopDevice("loop0", 131072);
       m.AddLoopDevice("loop1", 131072, "1");
       // ram0 is flagged removable and still must not be listed.
       m.AddLoopDevice("ram0", 8192, "1");
     },
     {}},
    {"a loop device attached to an image of a card, beside unattached ones",
     [](TFakeSysfs& m) {
       m.AddLoopDevice("loop0", 131072);
       // Only the loop device with a backing file is expected.
       m.AddLoopDevice("loop1", 524288, "0", "/home/ann/card.img");
     },
     {"loop1"}},
    {"cd drives with a disc, internal and usb",
     [](TFakeSysfs& m) {
       m.AddOpticalDrive("sr0", false);
       m.AddOpticalDrive("sr1", true);
     },
     {}},
    {"board emmc beside an sd card",
     [](TFakeSysfs& m) {
       // The emmc and its partition stay out while the card in mmcblk1 is listed.
       m.AddEmbeddedMmc("mmcblk0", 61071360);
       m.AddPartition("mmcblk0", "mmcblk0p1", 61071360 - 2048);
       m.AddSdSlot("mmcblk1", Card8GB);
     },
     {"mmcblk1"}},
    {"disks and partitions in name order",
     [](TFakeSysfs& m) {
       m.AddSataDisk("sda", Disk500GB);
       m.AddUsbCardReader("sdc", Card8GB);
       m.AddUsbCardReader("sdb", Card8GB);
       // Partitions are added out of order and expected as sdb1, sdb2, sdb10, which is numeric
       // order; plain string order would put sdb10 before sdb2. sdc is also added before sdb.
       for (const char* partition : {"sdb10", "sdb2", "sdb1"})
         m.AddPartition("sdb", partition, 1024);
       m.AddSdSlot("mmcblk0", Card8GB);
     },
     {"mmcblk0", "sdb1", "sdb2", "sdb10", "sdc"}},
    {"drive the user may not read",
     [](TFakeSysfs& m) {
       m.AddUsbCardReader("sdb", Card8GB);
       // A device file with no permissions is still listed, since listing must not depend on
       // opening the device.
       m.AddDeviceNode("sdb", fs::perms::none);
     },
     {"sdb"}},
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const TMachineCase& machine, std::ostream* out) {
  *out << machine.Name;
}

class LinuxDriveList : public testing::TestWithParam<TMachineCase> {};

TEST_P(LinuxDriveList, ListsRemovableMediaOnly) {
  TFakeSysfs machine;
  GetParam().Build(machine);
  std::vector<std::string> roots;
  // Only the roots are compared, so the order and the full device paths are checked and the other
  // details are left to the tests below.
  for (const TDriveInfo& drive : ListRemovableDrives(machine.Paths())) roots.push_back(drive.Root);

  std::vector<std::string> expected;
  for (const std::string& name : GetParam().Expected)
    expected.push_back((machine.Paths().DevRoot / name).string());
  EXPECT_EQ(roots, expected);
}

INSTANTIATE_TEST_SUITE_P(Machines, LinuxDriveList, testing::ValuesIn(Machines),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so "fixed
                           // sata disk" becomes fixed_sata_disk and ", " becomes two underscores.
                           std::string name = info.param.Name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

TEST(LinuxDriveDetails, KeepsSizeLabelModelAndMountPoint) {
  TFakeSysfs machine;
  machine.AddUsbCardReader("sdb", Card8GB, "1", "SanDisk", "Cruzer");
  machine.AddPartition("sdb", "sdb1", Card8GB - 2048);
  machine.AddSdSlot("mmcblk0", Card8GB, "SC32G");
  machine.AddDeviceNode("sdb1", fs::perms::owner_read);
  machine.AddDeviceNode("mmcblk0", fs::perms::owner_read);
  // The label link uses udev's \x20 escape, and the expected label further down has a plain space.
  machine.AddLabel("MY\\x20PHOTOS", "sdb1");
  machine.AddUuidLink("1234-ABCD", "mmcblk0");
  const fs::path dev = machine.Paths().DevRoot;
  // Mount points in the table escape a space as \040, and the expected MountPoint has it decoded.
  machine.AddMountLine((dev / "sdb1").string() + " /media/ann/MY\\040PHOTOS vfat rw 0 0");
  // Mounted through a by-uuid link, as fstab entries often are.
  machine.AddMountLine((dev / "disk/by-uuid/1234-ABCD").string() + " /mnt/card exfat ro 0 0");

  const std::vector<TDriveInfo> drives = ListRemovableDrives(machine.Paths());
  // mmcblk0 comes before sdb1 by name order, which is why drives[0] is the SD card.
  ASSERT_EQ(drives.size(), 2u);

  EXPECT_EQ(drives[0].Root, (dev / "mmcblk0").string());
  // 15523840 × 512 = 7948206080 bytes.
  EXPECT_EQ(drives[0].SizeBytes, int64_t(Card8GB) * 512);
  // mmcblk0 has only a uuid link, so it has no label.
  EXPECT_EQ(drives[0].Label, "");
  // For an SD slot the model is the card's name file.
  EXPECT_EQ(drives[0].Model, "SC32G");
  EXPECT_EQ(drives[0].MountPoint, "/mnt/card");

  EXPECT_EQ(drives[1].Root, (dev / "sdb1").string());
  EXPECT_EQ(drives[1].SizeBytes, int64_t(Card8GB - 2048) * 512);
  EXPECT_EQ(drives[1].Label, "MY PHOTOS");
  // The padded vendor and model are trimmed and joined by one space.
  EXPECT_EQ(drives[1].Model, "SanDisk Cruzer");
  EXPECT_EQ(drives[1].MountPoint, "/media/ann/MY PHOTOS");
}

// An image attached with losetup is named by its file, so that the user knows it again.
TEST(LinuxDriveDetails, ALoopDeviceIsNamedByItsImage) {
  TFakeSysfs machine;
  machine.AddLoopDevice("loop3", 524288, "0", "/home/ann/backups/card.img");
  const std::vector<TDriveInfo> drives = ListRemovableDrives(machine.Paths());
  ASSERT_EQ(drives.size(), 1u);
  EXPECT_EQ(drives[0].Root, (machine.Paths().DevRoot / "loop3").string());
  // 524288 sectors × 512 bytes = 268435456 bytes, which is 256 << 20.
  EXPECT_EQ(drives[0].SizeBytes, int64_t{256} << 20);
  // The model is "image " followed by the file name only, without its folders.
  EXPECT_EQ(drives[0].Model, "image card.img");
}

// The same on this machine's own sysfs, with an image attached by losetup.
TEST(LinuxDriveList, ListsARealLoopDeviceAttachedToAnImage) {
  // The process id keeps parallel runs from sharing a folder.
  const fs::path folder =
      fs::temp_directory_path() / ("diruruzuz-loop-" + std::to_string(::getpid()));
  fs::create_directories(folder / "mnt");
  {
    fixtures::TLoopMount loop((folder / "card.img").string(), (folder / "mnt").string());
    // When the loop device cannot be set up, for example without root, the folder is removed
    // before skipping, since GTEST_SKIP returns from the test.
    if (!loop.Ready()) {
      fs::remove_all(folder);
      GTEST_SKIP() << loop.Why();
    }
    // Default paths make the list read this machine's own sysfs and /dev.
    const std::vector<TDriveInfo> drives = ListRemovableDrives(TSysfsPaths{});
    const auto listed = std::find_if(drives.begin(), drives.end(), [&](const TDriveInfo& drive) {
      return drive.Root == loop.Device();
    });
    ASSERT_NE(listed, drives.end()) << loop.Device() << " is not listed";
    EXPECT_EQ(listed->Model, "image card.img");
    // 8 << 20 is 8388608 bytes.
    EXPECT_EQ(listed->SizeBytes, int64_t{8} << 20);
  }
  // Runs after loop's destructor at the closing brace above, so the folder goes only once the
  // fixture is done with it.
  fs::remove_all(folder);
}

TEST(LinuxDriveDetails, UnmountedUnlabelledDriveHasEmptyDetails) {
  TFakeSysfs machine;
  machine.AddUsbCardReader("sdb", Card8GB);
  // A label for a disk that does not exist must not be given to sdb.
  machine.AddLabel("OTHER", "sdc1");
  const std::vector<TDriveInfo> drives = ListRemovableDrives(machine.Paths());
  ASSERT_EQ(drives.size(), 1u);
  EXPECT_EQ(drives[0].Label, "");
  EXPECT_EQ(drives[0].MountPoint, "");
  EXPECT_EQ(drives[0].Model, "Generic STORAGE DEVICE");
}

TEST(LinuxDriveList, MachineWithoutSysfsHasNoDrives) {
  TSysfsPaths paths;
  // A missing sysfs root yields an empty list and no exception.
  paths.SysRoot = fs::temp_directory_path() / "diruruzuz-no-such-sysfs";
  EXPECT_TRUE(ListRemovableDrives(paths).empty());
}

TEST(LinuxDriveList, UnreadableListOfBlockDevicesRaisesAnInOutError) {
  TFakeSysfs machine;
  const fs::path blockDir = machine.Paths().SysRoot / "block";
  // remove succeeds here only because the block folder is still empty, no disk having been added;
  // a regular file then takes its place.
  fs::remove(blockDir);
  std::ofstream(blockDir) << "not a folder";
  try {
    ListRemovableDrives(machine.Paths());
    FAIL() << "no error raised";
  } catch (const EInOutError& error) {
    // Reading a file as a folder gives ENOTDIR, and the message must name the path.
    EXPECT_EQ(error.ErrorCode, uint32_t(ENOTDIR));
    EXPECT_NE(std::string(error.what()).find(blockDir.string()), std::string::npos) << error.what();
  }
}

TEST(LinuxDriveList, GetRemovableDrivesGivesTheRootsOfThisMachine) {
  std::vector<std::string> expected;
  for (const TDriveInfo& drive : ListRemovableDrives(TSysfsPaths{})) expected.push_back(drive.Root);
  // The stale entry has to be replaced, not appended to.
  TDriveArray drives = {"stale entry"};
  GetRemovableDrives(drives);
  EXPECT_EQ(drives, expected);
}

}  // namespace
