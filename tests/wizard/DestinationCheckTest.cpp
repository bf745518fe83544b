// Whether a destination lies on the card being scanned, for Linux block devices: the card's
// own file system, one of its partitions, or a place where it is mounted.

#include "wizard/DestinationCheck.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
  // Mounted (through a loop device), it holds what lies under its mount point.
  std::ofstream(Tables.MountTable) << image << " " << Destination << " vfat rw 0 0\n";
  EXPECT_TRUE(DestinationOnDrive(Destination + "/2026", image, Tables));
}

}  // namespace
