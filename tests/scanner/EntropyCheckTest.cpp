// The cheap look at coded data: where it ends, where it stops being the photo's, and what it
// lets pass.

#include "scanner/EntropyCheck.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "rawdisk/DiskBuffer.h"
#include "support/MemoryVolume.h"

namespace {

constexpr int64_t kCluster = 4096;
constexpr int64_t kFrom = 100;

// Coded data that passes: no FF but stuffed ones.
std::vector<uint8_t> Data(size_t count) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t(0x11 + i % 0xE0);
  return bytes;
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct TLookCase {
  const char* Name;
  std::vector<uint8_t> Bytes;  // from kFrom on
  TEntropyVerdict Verdict;
  int64_t Position;
  int64_t Restarts = 0;
};

TEntropyCheck LookAt(const std::vector<std::pair<int64_t, std::vector<uint8_t>>>& placed,
                     const std::set<int64_t>* claimed = nullptr,
                     std::function<void(fixtures::TMemoryVolume&)> spoil = {}) {
  auto volume = std::make_unique<fixtures::TMemoryVolume>(1 << 20, 512);
  for (const auto& [offset, bytes] : placed) volume->Place(offset, bytes);
  if (spoil) spoil(*volume);
  TDiskBuffer buffer("E:\\", 1 << 20, std::move(volume));
  TEntropyLook look;
  look.From = kFrom;
  look.Limit = 1 << 20;
  look.Grid = TVolumeLayout{kCluster, 0, true};
  look.Claimed = claimed;
  return CheckEntropyData(buffer, look);
}

TEST(EntropyCheck, EndsAtEoiOrWhereTheDataCannotBeThePhotos) {
  const std::vector<uint8_t> eoi = {0xFF, 0xD9};
  const TLookCase cases[] = {
      {"stuffed bytes, fill and restarts in sequence",
       Data(10) + std::vector<uint8_t>{0xFF, 0x00, 0xFF, 0xD0, 0x12, 0xFF, 0xFF, 0xD1} + eoi,
       TEntropyVerdict::ReachedEnd, kFrom + 20, 2},
      {"a frame marker cannot stand in coded data",
       Data(10) + std::vector<uint8_t>{0xFF, 0xC0, 0x00, 0x11} + eoi, TEntropyVerdict::Broken,
       kFrom + 10},
      {"a restart out of sequence",
       Data(4) + std::vector<uint8_t>{0xFF, 0xD0, 0x12, 0xFF, 0xD2} + eoi, TEntropyVerdict::Broken,
       kFrom + 7, 1},
      {"segments between scans are stepped over; a new scan counts restarts from 0",
       Data(4) + std::vector<uint8_t>{0xFF, 0xD0, 0xFF, 0xC4, 0x00, 0x04, 0xFF, 0xD9, 0xFF, 0xDA,
                                      0x00, 0x02, 0x33, 0xFF, 0xD0} +
           eoi,
       TEntropyVerdict::ReachedEnd, kFrom + 21, 2},
      {"data running on into a cluster of zeros", Data(kCluster - kFrom + 300),
       TEntropyVerdict::Broken, 2 * kCluster},
      {"data running on into a cluster that starts a photo",
       Data(kCluster - kFrom) + std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE1} + Data(600) + eoi,
       TEntropyVerdict::Broken, kCluster},
  };
  for (const TLookCase& test : cases) {
    SCOPED_TRACE(test.Name);
    const TEntropyCheck check = LookAt({{kFrom, test.Bytes}});
    EXPECT_EQ(check.Verdict, test.Verdict);
    EXPECT_EQ(check.Position, test.Position);
    EXPECT_EQ(check.Restarts, test.Restarts);
  }
}

TEST(EntropyCheck, TheLastSoundRestartTellsTheStateThere) {
  const std::vector<uint8_t> bytes =
      Data(4) + std::vector<uint8_t>{0xFF, 0xD0, 0x12, 0xFF, 0xD1, 0x34, 0xFF, 0xD5};
  const TEntropyCheck check = LookAt({{kFrom, bytes}});
  EXPECT_EQ(check.Verdict, TEntropyVerdict::Broken);
  EXPECT_EQ(check.LastSound, kFrom + 9);
  EXPECT_EQ(check.StateAtLastSound.NextRestart, 2);
}

TEST(EntropyCheck, AClusterAnotherPhotoClaimsBreaksTheData) {
  const std::vector<uint8_t> bytes = Data(2 * kCluster) + std::vector<uint8_t>{0xFF, 0xD9};
  EXPECT_EQ(LookAt({{kFrom, bytes}}).Verdict, TEntropyVerdict::ReachedEnd);
  const std::set<int64_t> claimed = {2 * kCluster};
  const TEntropyCheck check = LookAt({{kFrom, bytes}}, &claimed);
  EXPECT_EQ(check.Verdict, TEntropyVerdict::Broken);
  EXPECT_EQ(check.Position, 2 * kCluster);
}

// Zeros served for sectors the card could not read stand where the photo's data lies.
TEST(EntropyCheck, UnreadableSectorsAreNoBreak) {
  const std::vector<uint8_t> bytes = Data(3 * kCluster) + std::vector<uint8_t>{0xFF, 0xD9};
  const TEntropyCheck check = LookAt({{kFrom, bytes}}, {}, [](fixtures::TMemoryVolume& volume) {
    volume.MakeUnreadable(kCluster / 512, 2 * kCluster / 512);
  });
  EXPECT_EQ(check.Verdict, TEntropyVerdict::ReachedEnd);
  EXPECT_EQ(check.Position, kFrom + 3 * kCluster + 2);
}

}  // namespace
