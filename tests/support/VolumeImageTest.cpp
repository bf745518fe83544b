/*
 * Tests the volume image builder on overlap order, bounds checks, and noise that depends only on
 * seed and offset. It also checks that a written file equals the bytes in memory, that lengths and
 * offsets past 4 GiB survive, and that matching happens only at sector starts.
 */
#include "tools/fixtures/VolumeImage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <unistd.h>

namespace fixtures {
namespace {

const std::vector<uint8_t> Photo{0xFF, 0xD8, 0xFF, 0xE0, 0x12, 0x34, 0xFF, 0xD9};

class TTempFile {
 public:
  // The process ID keeps runs in parallel processes apart. The destructor removes the file even
  // when a failed assertion ends the test early.
  TTempFile() : Path(testing::TempDir() + "volume-image-" + std::to_string(::getpid()) + ".img") {}
  ~TTempFile() { std::remove(Path.c_str()); }
  const std::string Path;
};

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(VolumeImage, LaterStretchesWinWhereTheyOverlap) {
  TVolumeImageBuilder builder(4 * 512);
  builder.Fill(0, 4 * 512, TFillPattern::Counter);
  // The photo covers 512..519, then 0xAA replaces its byte at 516 (0x12). Byte 520 lies past the
  // photo, so Counter gives uint8_t(520) = 8.
  builder.PlaceAtSector(1, Photo);
  builder.Place(512 + 4, std::vector<uint8_t>{0xAA});
  const std::vector<uint8_t> bytes = builder.Bytes();
  ASSERT_EQ(bytes.size(), 2048u);
  EXPECT_EQ(bytes[3], 3);
  EXPECT_EQ(bytes[512 + 3], 0xE0);
  EXPECT_EQ(bytes[512 + 4], 0xAA);
  EXPECT_EQ(bytes[512 + 5], 0x34);
  EXPECT_EQ(bytes[512 + 8], uint8_t(512 + 8));
}

TEST(VolumeImage, RejectsStretchesOutsideTheVolume) {
  TVolumeImageBuilder builder(1024);
  // 1020 + 8 bytes passes the 1024-byte end, and 1000 is not whole 512-byte sectors; 1016 + 8 ends
  // exactly at the end and fits.
  EXPECT_THROW(builder.Place(1020, Photo), std::out_of_range);
  EXPECT_THROW(builder.Place(-1, Photo), std::out_of_range);
  EXPECT_THROW(builder.Fill(0, 1025, TFillPattern::Noise), std::out_of_range);
  EXPECT_THROW(TVolumeImageBuilder(1000, 512), std::invalid_argument);
  EXPECT_NO_THROW(builder.Place(1016, Photo));
}

TEST(VolumeImage, NoiseDependsOnSeedAndOffsetOnly) {
  TVolumeImageBuilder first(8192), second(8192), other(8192);
  first.Fill(0, 8192, TFillPattern::Noise, 9);
  // Odd boundaries: the bytes before and after whole 8-byte words render one by one.
  second.Fill(0, 13, TFillPattern::Noise, 9);
  // Sector starts such as 4096 fall inside this middle fill, so the signature rule must hold
  // mid-stretch as well.
  second.Fill(13, 4099 - 13, TFillPattern::Noise, 9);
  second.Fill(4099, 8192 - 4099, TFillPattern::Noise, 9);
  other.Fill(0, 8192, TFillPattern::Noise, 10);
  EXPECT_EQ(first.Bytes(), second.Bytes());
  EXPECT_NE(first.Bytes(), other.Bytes());
}

TEST(VolumeImage, FileMatchesTheBytesInMemory) {
  TVolumeImageBuilder builder(3 * 1024 * 1024 + 4096, 4096);
  builder.Fill(0, 3 * 1024 * 1024, TFillPattern::Noise, 2);
  builder.PlaceAtSector(3, Photo);
  // Zeros at 100 overwrite the noise already there, and the last 4096 bytes are left as a hole
  // that must read back as zero.
  builder.Fill(100, 50, TFillPattern::Zeros);
  TTempFile file;
  builder.WriteTo(file.Path);
  EXPECT_EQ(ReadFile(file.Path), builder.Bytes());
}

// 64-bit offsets all the way down, in 32-bit builds too.
TEST(VolumeImage, LargeVolumeKeepsItsLengthAndTheBytesPastFourGiB) {
  constexpr int64_t FiveGiB = 5LL << 30;
  // Sector 7 past 4 GiB, that is 4 GiB plus 3,584 bytes.
  constexpr int64_t PastFourGiB = (4LL << 30) + 512 * 7;
  TVolumeImageBuilder builder(FiveGiB);
  builder.Place(PastFourGiB, Photo);
  TTempFile file;
  builder.WriteTo(file.Path);

  EXPECT_EQ(std::filesystem::file_size(file.Path), uint64_t(FiveGiB));
  std::ifstream in(file.Path, std::ios::binary);
  in.seekg(PastFourGiB);
  std::vector<uint8_t> back(Photo.size());
  in.read(reinterpret_cast<char*>(back.data()), std::streamsize(back.size()));
  EXPECT_TRUE(in) << "cannot read back past 4 GiB";
  EXPECT_EQ(back, Photo);
}

TEST(VolumeImage, FindsBytesOnlyAtSectorStarts) {
  std::vector<uint8_t> volume(2048, 0);
  // 600 is not a multiple of 512, so this copy is not found; 1536 is the start of sector 3, so the
  // second copy is.
  std::copy(Photo.begin(), Photo.end(), volume.begin() + 600);
  EXPECT_EQ(FindAtSectorStart(volume, Photo, 512), std::nullopt);
  std::copy(Photo.begin(), Photo.end(), volume.begin() + 1536);
  EXPECT_EQ(FindAtSectorStart(volume, Photo, 512), 1536);
}

}  // namespace
}  // namespace fixtures
