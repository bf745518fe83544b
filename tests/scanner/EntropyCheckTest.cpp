// The cheap look at coded data: where it ends, where it stops being the photo's, and what it
// lets pass.

#include "scanner/EntropyCheck.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>

#include "rawdisk/DiskBuffer.h"
#include "support/MemoryVolume.h"
#include "tools/fixtures/JpegFactory.h"
#include "tools/fixtures/JpegSegments.h"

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

// Segments as they stand between the scans of a progressive photo: Huffman tables (one DC
// table of one code) and a scan header for one component.
const std::vector<uint8_t> kTables = {0xFF, 0xC4, 0x00, 0x14, 0x00, 0x01, 0, 0, 0, 0, 0,
                                      0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0x05};
const std::vector<uint8_t> kScanHeader = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x3F, 0x00};

struct TLookCase {
  const char* Name;
  std::vector<uint8_t> Bytes;  // from kFrom on
  TEntropyVerdict Verdict;
  int64_t Position;
  int64_t Restarts = 0;
};

TEntropyCheck LookAt(const std::vector<std::pair<int64_t, std::vector<uint8_t>>>& placed,
                     const std::set<int64_t>* claimed = nullptr,
                     std::function<void(fixtures::TMemoryVolume&)> spoil = {},
                     std::function<void(TEntropyLook&)> adjust = {}) {
  auto volume = std::make_unique<fixtures::TMemoryVolume>(1 << 20, 512);
  for (const auto& [offset, bytes] : placed) volume->Place(offset, bytes);
  if (spoil) spoil(*volume);
  TDiskBuffer buffer("E:\\", 1 << 20, std::move(volume));
  TEntropyLook look;
  look.From = kFrom;
  look.Limit = 1 << 20;
  look.Grid = TVolumeLayout{kCluster, 0, true};
  look.Claimed = claimed;
  if (adjust) adjust(look);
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
       Data(4) + std::vector<uint8_t>{0xFF, 0xD0} + kTables + kScanHeader +
           std::vector<uint8_t>{0x33, 0xFF, 0xD0} + eoi,
       TEntropyVerdict::ReachedEnd, kFrom + 43, 2},
      {"a table segment is followed by the next marker, never by coded data",
       Data(4) + kTables + Data(5) + eoi, TEntropyVerdict::Broken, kFrom + 4 + 22},
      {"a scan header too short for its component: broken at its last byte",
       Data(4) + std::vector<uint8_t>{0xFF, 0xDA, 0x00, 0x04, 0x01, 0x00} + Data(3) + eoi,
       TEntropyVerdict::Broken, kFrom + 4 + 5},
      {"Huffman counts that do not fill their segment",
       Data(4) + std::vector<uint8_t>{0xFF, 0xC4, 0x00, 0x15} +
           std::vector<uint8_t>(kTables.begin() + 4, kTables.end()) + std::vector<uint8_t>{0x07} +
           kScanHeader + Data(3) + eoi,
       TEntropyVerdict::Broken, kFrom + 4 + 22},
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

// Where the end marker that ended the photo is known, a segment that would run past it is
// foreign data (in noise, one byte in twelve after an FF starts such a segment, of any
// length); where the look merely stops at its limit, nothing is said of it.
TEST(EntropyCheck, ASegmentRunningPastTheFoundEndIsABreak) {
  const std::vector<uint8_t> bytes =
      Data(10) + std::vector<uint8_t>{0xFF, 0xFE, 0x40, 0x00} + Data(20) + std::vector<uint8_t>{0xFF, 0xD9};
  const int64_t end = kFrom + int64_t(bytes.size());
  for (const bool endsAtLimit : {true, false}) {
    SCOPED_TRACE(endsAtLimit);
    const TEntropyCheck check = LookAt({{kFrom, bytes}}, {}, {}, [&](TEntropyLook& look) {
      look.Limit = end;
      look.EndsAtLimit = endsAtLimit;
    });
    EXPECT_EQ(check.Verdict, endsAtLimit ? TEntropyVerdict::Broken : TEntropyVerdict::Unfinished);
    if (endsAtLimit) {
      EXPECT_EQ(check.Position, kFrom + 10);
    }
  }
}

// Zeros served for sectors the card could not read stand where the photo's data lies.
TEST(EntropyCheck, UnreadableSectorsAreNoBreak) {
  const std::vector<uint8_t> bytes = Data(3 * kCluster) + std::vector<uint8_t>{0xFF, 0xD9};
  const TEntropyCheck check = LookAt({{kFrom, bytes}}, {}, [](fixtures::TMemoryVolume& volume) {
    volume.MakeUnreadable(kCluster / 512, 2 * kCluster / 512);
  });
  EXPECT_EQ(check.Verdict, TEntropyVerdict::ReachedEnd);
  EXPECT_EQ(check.Position, kFrom + 3 * kCluster + 2);

  // Nor inside a segment between scans: a table's marker at the end of a sector the card
  // read, its body in one it could not.
  const std::vector<uint8_t> segments =
      Data(3 * 512 - 4 - kFrom) + kTables + kScanHeader + Data(600) + std::vector<uint8_t>{0xFF, 0xD9};
  const TEntropyCheck across = LookAt({{kFrom, segments}}, {}, [](fixtures::TMemoryVolume& volume) {
    volume.MakeUnreadable(3, 4);
  });
  EXPECT_EQ(across.Verdict, TEntropyVerdict::ReachedEnd);
  EXPECT_EQ(across.Position, kFrom + int64_t(segments.size()));
}

// A break is named in whatever scan of a progressive photo it falls: its scans follow one
// another with tables and scan headers between them, all the photo's own.
TEST(EntropyCheck, ABreakIsNamedInAnyScanOfAProgressivePhoto) {
  const std::vector<uint8_t> photo =
      fixtures::MakeJpegAtLeast(400'000, 3, fixtures::TJpegKind::Progressive);
  const std::vector<fixtures::TScanData> scans = fixtures::ScanDataRanges(photo);
  ASSERT_EQ(scans.size(), 10u);
  const auto lookFromFirstScan = [&](std::function<void(fixtures::TMemoryVolume&)> spoil) {
    auto volume = std::make_unique<fixtures::TMemoryVolume>(1 << 20, 512);
    volume->Place(0, photo);
    if (spoil) spoil(*volume);
    TDiskBuffer buffer("E:\\", 1 << 20, std::move(volume));
    TEntropyLook look;
    look.From = int64_t(scans[0].Begin);
    look.Limit = 1 << 20;
    look.Grid = TVolumeLayout{kCluster, 0, true};
    return CheckEntropyData(buffer, look);
  };
  const TEntropyCheck whole = lookFromFirstScan({});
  EXPECT_EQ(whole.Verdict, TEntropyVerdict::ReachedEnd);
  EXPECT_EQ(whole.Position, int64_t(photo.size()));

  std::mt19937 random(5);
  std::vector<uint8_t> noisy(kCluster);
  for (uint8_t& byte : noisy) byte = uint8_t(random());
  noisy[0] = 0x12;
  const std::vector<uint8_t> noise = noisy;
  const std::vector<uint8_t> zeros(kCluster, 0);
  for (const auto& [scan, fill] : {std::pair{size_t{0}, &zeros}, std::pair{size_t{1}, &noise},
                                   std::pair{size_t{4}, &zeros}, std::pair{size_t{5}, &noise},
                                   std::pair{size_t{9}, &noise}}) {
    SCOPED_TRACE(testing::Message() << "scan " << scan << (fill == &zeros ? ", zeros" : ", noise"));
    const int64_t boundary = (int64_t(scans[scan].Begin) + 64 + kCluster - 1) / kCluster * kCluster;
    ASSERT_LT(boundary + 64, int64_t(scans[scan].End)) << "a cluster boundary inside the scan";
    const TEntropyCheck check =
        lookFromFirstScan([&](fixtures::TMemoryVolume& volume) { volume.Place(boundary, *fill); });
    EXPECT_EQ(check.Verdict, TEntropyVerdict::Broken);
    EXPECT_GE(check.Position, boundary);
    EXPECT_LT(check.Position, boundary + kCluster);
  }
}

}  // namespace
