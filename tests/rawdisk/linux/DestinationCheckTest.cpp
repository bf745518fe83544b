// Whether a destination lies on the card being scanned, for Linux block devices: the card's
// own file system, one of its partitions, or a place where it is mounted and no other file
// system is mounted deeper.

#include "rawdisk/DestinationCheck.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "support/CardRoutes.h"
#include "support/LoopMount.h"
#include "support/MountInfoLine.h"
#include "support/TestFolder.h"

namespace {

namespace fs = std::filesystem;

class DestinationCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    Destination = (Scratch.Path / "photos").string();
    fs::create_directories(Destination);
    Tables.SysRoot = (Scratch.Path / "sys").string();
    Tables.MountTable = (Scratch.Path / "mounts").string();
    std::ofstream(Tables.MountTable) << "";
  }

  // A block device node for the card, whose number sysfs knows as `diskPath`.
  std::string MakeCard(const std::string& diskPath) {
    const std::string node = (Scratch.Path / "card").string();
    if (::mknod(node.c_str(), S_IFBLK | 0600, makedev(kCardMajor, 0)) != 0) return {};
    Link(std::to_string(kCardMajor) + ":0", diskPath);
    return node;
  }

  // Where sysfs places the device of the destination's file system.
  void PlaceDestinationAt(const std::string& devicePath) {
    struct stat folder {};
    ::stat(Destination.c_str(), &folder);
    Link(std::to_string(major(folder.st_dev)) + ":" + std::to_string(minor(folder.st_dev)),
         devicePath);
  }

  void Link(const std::string& number, const std::string& devicePath) {
    const fs::path target = fs::path(Tables.SysRoot) / devicePath;
    fs::create_directories(target);
    fs::create_directories(fs::path(Tables.SysRoot) / "dev" / "block");
    fs::create_symlink(target, fs::path(Tables.SysRoot) / "dev" / "block" / number);
  }

  static constexpr unsigned kCardMajor = 250;
  fixtures::TTestFolder Scratch{"destination-test"};
  std::string Destination;
  TSystemTables Tables;
};

TEST_F(DestinationCheck, APartitionOfTheScannedDiskHoldsTheDestination) {
  const std::string card = MakeCard("devices/usb/block/sdz");
  if (card.empty()) GTEST_SKIP() << "making a device node needs root";
  PlaceDestinationAt("devices/usb/block/sdz/sdz1");
  EXPECT_TRUE(DestinationOnVolume(Destination, card, Tables));
}

TEST_F(DestinationCheck, AVolumeBuiltOnAPartitionOfTheScannedDiskHoldsTheDestination) {
  const std::string card = MakeCard("devices/usb/block/sdz");
  if (card.empty()) GTEST_SKIP() << "making a device node needs root";
  PlaceDestinationAt("devices/virtual/block/dm-3");
  const fs::path sys(Tables.SysRoot);
  const fs::path slaves = sys / "devices/virtual/block/dm-3/slaves";
  fs::create_directories(slaves);
  fs::create_directories(sys / "devices/pci/block/sdy/sdy1");
  fs::create_directory_symlink(sys / "devices/pci/block/sdy/sdy1", slaves / "sdy1");
  EXPECT_FALSE(DestinationOnVolume(Destination, card, Tables));  // built on another disk
  fs::create_directories(sys / "devices/usb/block/sdz/sdz1");
  fs::create_directory_symlink(sys / "devices/usb/block/sdz/sdz1", slaves / "sdz1");
  EXPECT_TRUE(DestinationOnVolume(Destination, card, Tables));
}

TEST_F(DestinationCheck, AnotherDiskDoesNot) {
  const std::string card = MakeCard("devices/usb/block/sdz");
  if (card.empty()) GTEST_SKIP() << "making a device node needs root";
  PlaceDestinationAt("devices/pci/block/sdy/sdy1");
  EXPECT_FALSE(DestinationOnVolume(Destination, card, Tables));
}

TEST_F(DestinationCheck, ADiskImageFileHoldsNoDestinationUnlessItIsMounted) {
  const std::string image = (Scratch.Path / "card.img").string();
  std::ofstream(image) << "not a device";
  EXPECT_FALSE(DestinationOnDrive(Destination, image, Tables));
  // Mounted (by a FUSE file system, or a table that names it), it holds what lies under
  // its mount point.
  std::ofstream(Tables.MountTable) << fixtures::MountInfoLine(image, Destination);
  EXPECT_TRUE(DestinationOnDrive(Destination + "/2026", image, Tables));
}

// Where the kernel cannot tell which mount holds a folder, the mount table's places decide:
// what another file system mounted deeper holds, or a later mount at the same place, is not
// on the card.
TEST_F(DestinationCheck, TheDeepestMountOverTheDestinationDecides) {
  const std::string image = (Scratch.Path / "card.img").string();
  std::ofstream(image) << "not a device";
  const fs::path root = Scratch.Path;
  for (const char* folder : {"media/CARD/DCIM", "media/CARD/tmp", "media/CARD/up,per",
                             "media/CARD2", "media/HIDDEN", "media/OVERLAY"}) {
    fs::create_directories(root / folder);
  }
  fs::create_directory_symlink(root / "media/CARD/tmp", root / "link-to-tmp");
  std::ofstream(Tables.MountTable)
      << fixtures::MountInfoLine("/dev/sda1", "/", "ext4")
      << fixtures::MountInfoLine(image, (root / "media/CARD").string())
      << fixtures::MountInfoLine("none", (root / "media/CARD/tmp").string(), "tmpfs")
      << fixtures::MountInfoLine(image, (root / "media/HIDDEN").string())
      << fixtures::MountInfoLine("/dev/sdb1", (root / "media/HIDDEN").string(), "ext4")
      // The kernel writes a comma in an option's value escaped.
      << fixtures::MountInfoLine("overlay", (root / "media/OVERLAY").string(), "overlay",
                                 "rw,lowerdir=/usr,upperdir=" + (root / "media/CARD").string() +
                                     "/up\\054per,workdir=/var/tmp");
  struct TCase {
    const char* Destination;
    bool OnCard;
  };
  const TCase cases[] = {
      {"media/CARD", true},
      {"media/CARD/DCIM", true},
      {"media/CARD/DCIM/", true},
      {"media/CARD/not/yet/made", true},
      {"media/CARD/tmp/../DCIM", true},
      {"link-to-tmp/../DCIM", true},
      {"media/CARD/tmp", false},
      {"media/CARD/tmp/out", false},
      {"link-to-tmp/out", false},
      {"media/CARD2", false},
      {"media/HIDDEN/out", false},
      {"media/OVERLAY/out", true},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(DestinationOnVolume((root / c.Destination).string(), image, Tables), c.OnCard)
        << c.Destination;
  }
}

// A mounted image is written through its loop device: the image holds what lies under the
// loop device's mount point.
TEST_F(DestinationCheck, AnImageHoldsWhatItsLoopDeviceHolds) {
  const std::string image = (Scratch.Path / "card.img").string();
  std::ofstream(image) << "not a device";
  Link("7:77", "devices/virtual/block/loop77");
  const fs::path loop = fs::path(Tables.SysRoot) / "devices/virtual/block/loop77";
  fs::create_directories(loop / "loop");
  std::ofstream(Tables.MountTable) << fixtures::MountInfoLine("loop77", Destination, "ext4",
                                                              "rw", "7:77");
  EXPECT_FALSE(DestinationOnVolume(Destination + "/DCIM", image, Tables));  // not its backing file
  std::ofstream(loop / "loop" / "backing_file") << image << "\n";
  EXPECT_TRUE(DestinationOnVolume(Destination + "/DCIM", image, Tables));
  std::ofstream(Scratch.Path / "other.img") << "another image";
  EXPECT_FALSE(
      DestinationOnVolume(Destination + "/DCIM", (Scratch.Path / "other.img").string(), Tables));
}

// The same rules on a real volume, with the system's own tables.
TEST(DestinationCheckOnARealVolume, TheCardsFileSystemHoldsItAndATmpfsBelowItDoesNot) {
  fixtures::TTestFolder scratch{"destination-real"};
  const fs::path card = scratch.Path / "card";
  fs::create_directories(card);
  fixtures::TLoopMount volume((scratch.Path / "card.img").string(), card.string());
  if (!volume.Ready()) GTEST_SKIP() << volume.Why();
  fs::create_directories(card / "DCIM");
  fs::create_directories(card / "scratch");
  ASSERT_TRUE(volume.MountTmpfs((card / "scratch").string()));
  const TSystemTables system;
  for (const std::string& cardName : {volume.Device(), (scratch.Path / "card.img").string()}) {
    EXPECT_TRUE(DestinationOnVolume((card / "DCIM").string(), cardName, system)) << cardName;
    EXPECT_TRUE(DestinationOnVolume((card / "not-yet").string(), cardName, system)) << cardName;
    EXPECT_TRUE(DestinationOnVolume((card / "scratch/../DCIM").string(), cardName, system))
        << cardName;
    EXPECT_FALSE(DestinationOnVolume((card / "scratch").string(), cardName, system)) << cardName;
    EXPECT_FALSE(DestinationOnVolume((card / "scratch/out").string(), cardName, system))
        << cardName;
    EXPECT_FALSE(DestinationOnVolume(scratch.Path.string(), cardName, system)) << cardName;
  }
}

// An image file kept on the card and mounted through a loop device of its own is written
// into the card's file system; an image kept elsewhere is not.
TEST(DestinationCheckOnARealVolume, AVolumeWhoseImageLiesOnTheCardIsOnTheCard) {
  fixtures::TTestFolder scratch{"destination-nested"};
  const fs::path card = scratch.Path / "card";
  const fs::path inner = scratch.Path / "inner";
  const fs::path stick = scratch.Path / "stick";
  for (const fs::path& folder : {card, inner, stick}) fs::create_directories(folder);
  fixtures::TLoopMount volume((scratch.Path / "card.img").string(), card.string(), 32 << 20);
  if (!volume.Ready()) GTEST_SKIP() << volume.Why();
  fixtures::TLoopMount onTheCard((card / "inner.img").string(), inner.string());
  fixtures::TLoopMount elsewhere((scratch.Path / "stick.img").string(), stick.string());
  if (!onTheCard.Ready() || !elsewhere.Ready()) GTEST_SKIP() << onTheCard.Why() << elsewhere.Why();
  const TSystemTables system;
  for (const std::string& cardName : {volume.Device(), (scratch.Path / "card.img").string()}) {
    EXPECT_TRUE(DestinationOnVolume((inner / "out").string(), cardName, system)) << cardName;
    EXPECT_FALSE(DestinationOnVolume((stick / "out").string(), cardName, system)) << cardName;
  }
}

// Every road onto the card that is not the card's own mount point, on real mounts.
TEST(DestinationCheckOnARealVolume, EveryRoadOntoTheCardIsOnTheCard) {
  fixtures::TTestFolder scratch{"destination-roads"};
  const fixtures::TCardRoutes roads(scratch.Path);
  if (!roads.Ready()) GTEST_SKIP() << roads.Why();
  if (!roads.Missing().empty()) std::cout << "Roads not made here: " << roads.Missing() << "\n";
  const TSystemTables system;
  for (const fixtures::TCardRoute& road : roads.Routes()) {
    EXPECT_TRUE(DestinationOnVolume(road.Destination, road.Card, system)) << road.Name;
    EXPECT_FALSE(DestinationOnVolume(roads.Elsewhere(), road.Card, system)) << road.Name;
  }
}

}  // namespace
