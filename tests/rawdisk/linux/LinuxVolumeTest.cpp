/*
 * Exercises opening a volume on Linux against a 10000-byte image file in a fresh scratch folder:
 * the geometry reported, reads of whole sectors at their offsets, that the single descriptor is
 * read-only, and how paths that are neither block devices nor image files fail. SetUp writes a new
 * image before each test, so tests do not see one another's files.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>

#include "rawdisk/OpenVolume.h"
#include "support/TestFolder.h"

namespace {

namespace fs = std::filesystem;

class LinuxVolume : public ::testing::Test {
 protected:
  void SetUp() override {
    Image = (Folder / "card.img").string();
    std::ofstream out(Image, std::ios::binary);
    // Byte i holds the low 8 bits of i × 7, so every byte's value can be computed: byte 1536 is
    // 10752 mod 256 = 0.
    for (int i = 0; i < 10'000; ++i) out.put(static_cast<char>(i * 7));
  }
  fixtures::TTestFolder Scratch{"volume-test"};
  // Scratch is declared before Folder and so is built first, which this reference needs.
  const fs::path& Folder = Scratch.Path;
  std::string Image;
};

TVolumeGeometry GeometryOf(TVolumeAccess& volume, const std::string& root) {
  TVolumeGeometry geometry;
  volume.GetVolumeGeometry(root, geometry);
  return geometry;
}

TEST_F(LinuxVolume, AnImageFileHasItsSizeAndTheSectorSizeItWasGiven) {
  auto plain = OpenVolumeAccess(Image);
  EXPECT_EQ(GeometryOf(*plain, Image).BytesPerSector, 512);
  // TotalBytes is the exact file size, although 10000 is not a whole number of 512-byte sectors.
  EXPECT_EQ(GeometryOf(*plain, Image).TotalBytes, 10'000);
  auto large = OpenVolumeAccess(Image, TVolumeOptions{4096});
  EXPECT_EQ(GeometryOf(*large, Image).BytesPerSector, 4096);
}

TEST_F(LinuxVolume, ReadsWholeSectorsAtTheirPositions) {
  auto volume = OpenVolumeAccess(Image);
  std::vector<uint8_t> sectors(1024);
  // Two sectors from sector 3 are bytes 1536 to 2559 of the image.
  ASSERT_TRUE(volume->ReadSectors(0, 3, 2, sectors.data()));
  for (int i = 0; i < 1024; ++i) {
    ASSERT_EQ(sectors[i], static_cast<uint8_t>((3 * 512 + i) * 7)) << i;
  }
  // Sector 19 ends past the file's last byte.
  EXPECT_FALSE(volume->ReadSectors(0, 19, 1, sectors.data()));
}

TEST_F(LinuxVolume, TheVolumeIsOpenedReadOnly) {
  auto volume = OpenVolumeAccess(Image);
  int opened = 0;
  // Every descriptor of this process is checked, and only those whose link resolves to the image
  // count.
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (fs::read_symlink(entry.path(), error) != fs::path(Image)) continue;
    std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
    std::string key;
    std::string flags;
    // fdinfo holds "key value" lines, and the value after "flags:" is in octal, hence base 8
    // below.
    while (info >> key >> flags && key != "flags:") {
    }
    EXPECT_EQ(std::stoi(flags, nullptr, 8) & O_ACCMODE, O_RDONLY);
    ++opened;
  }
  // Exactly one descriptor on the image is expected, so a second open would fail the test too.
  EXPECT_EQ(opened, 1);
}

TEST_F(LinuxVolume, WhatCannotBeOpenedHasNoGeometryAndSaysWhy) {
  struct TCase {
    std::string Path;
    std::string Reason;
  };
  // A FIFO with no writer once hung the opening for good.
  const std::string fifo = (Folder / "card.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const TCase cases[] = {
      {(Folder / "missing.img").string(), "No such file or directory"},
      {Folder.string(), "it is neither a block device nor a disk image file"},
      {fifo, "it is neither a block device nor a disk image file"},
      {"/dev/null", "it is neither a block device nor a disk image file"},
  };
  for (const TCase& c : cases) {
    auto volume = OpenVolumeAccess(c.Path);
    const TVolumeGeometry geometry = GeometryOf(*volume, c.Path);
    EXPECT_EQ(geometry.BytesPerSector, 0) << c.Path;
    EXPECT_EQ(geometry.TotalBytes, 0) << c.Path;
    EXPECT_EQ(volume->FailureReason(), c.Reason);
    std::vector<uint8_t> sector(512);
    // After a failed open, reads also fail rather than touching anything.
    EXPECT_FALSE(volume->ReadSectors(0, 0, 1, sector.data()));
  }
}

}  // namespace
