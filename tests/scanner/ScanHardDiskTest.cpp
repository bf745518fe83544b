#include "scanner/ScanHardDisk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "ScanFixture.h"
#include "scanner/FileIO.h"
#include "scanner/StoredForm.h"
#include "support/WatchedVolume.h"

namespace {

using fixtures::FindsOf;
using fixtures::kSmallestJpeg;
using fixtures::ScanTest;
using fixtures::TFind;

constexpr int64_t kBound = 0x1400000;

// Signature, then `size` - 4 bytes in all up to and including a final FF D9.
std::vector<uint8_t> PhotoWithEndAt(size_t size, uint8_t app = 0xE0) {
  std::vector<uint8_t> bytes(size, 0x00);
  bytes[0] = 0xFF;
  bytes[1] = 0xD8;
  bytes[2] = 0xFF;
  bytes[3] = app;
  bytes[size - 2] = 0xFF;
  bytes[size - 1] = 0xD9;
  return bytes;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A marker segment: FF, code, big-endian length (which counts itself), payload.
std::vector<uint8_t> Segment(uint8_t code, const std::vector<uint8_t>& payload) {
  const size_t length = payload.size() + 2;
  // Sized once and copied into: g++ 12 warns, wrongly, about an insert into a 4-byte vector.
  std::vector<uint8_t> bytes(4 + payload.size());
  bytes[0] = 0xFF;
  bytes[1] = code;
  bytes[2] = static_cast<uint8_t>(length >> 8);
  bytes[3] = static_cast<uint8_t>(length & 0xFF);
  std::copy(payload.begin(), payload.end(), bytes.begin() + 4);
  return bytes;
}

const std::vector<uint8_t> kSoi = {0xFF, 0xD8};
const std::vector<uint8_t> kEoi = {0xFF, 0xD9};
// A start-of-scan header and some entropy-coded data with stuffed and restart bytes.
const std::vector<uint8_t> kScan =
    Concat({Segment(0xDA, {1, 1, 0, 0, 63, 0}), {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56, 0x78}});

struct TWalkCase {
  const char* What;
  std::vector<std::pair<int64_t, std::vector<uint8_t>>> Placed;
  std::vector<TFind> Expected;
};

void PrintTo(const TWalkCase& c, std::ostream* out) {
  *out << c.What;
}

class EndMarkerWalk : public ScanTest, public ::testing::WithParamInterface<TWalkCase> {};

TEST_P(EndMarkerWalk, FindsWhatTheWalkDelimits) {
  const TWalkCase& c = GetParam();
  EXPECT_EQ(FindsOf(ScanMemory(kBound + 4 * 1024 * 1024, 512, c.Placed)), c.Expected) << c.What;
}

std::vector<uint8_t> App1WithPairInside() {
  std::vector<uint8_t> bytes(24, 0x00);
  const uint8_t head[] = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10};
  std::copy(std::begin(head), std::end(head), bytes.begin());
  bytes[10] = 0xFF;  // a pair inside the APP1 bytes, skipped with the segment
  bytes[11] = 0xD9;
  bytes[22] = 0xFF;  // the walk resumes at offset + 2 + 0x10 + 4
  bytes[23] = 0xD9;
  return bytes;
}

// The skip of L + 4 lands on the second APP1's length field, so that segment is walked
// byte by byte and its pair ends the find.
std::vector<uint8_t> SecondApp1WithPair() {
  return Concat({kSoi, Segment(0xE1, {1, 2}), Segment(0xE1, {9, 0xFF, 0xD9, 9}), kEoi});
}

const TWalkCase kWalkCases[] = {
    {"the smallest photo at sector 1, another at sector 2",
     {{512, kSmallestJpeg}, {1024, kSmallestJpeg}},
     {{512, 6}, {1024, 6}}},
    {"a photo at sector 0 is never probed", {{0, kSmallestJpeg}}, {}},
    {"a photo off a sector start", {{513, kSmallestJpeg}}, {}},
    {"SOI followed by a table marker", {{512, {0xFF, 0xD8, 0xFF, 0xDB, 0xFF, 0xD9}}}, {}},
    {"COM and APP1 signatures",
     {{512, PhotoWithEndAt(8, 0xFE)}, {1024, App1WithPairInside()}},
     {{512, 8}, {1024, 24}}},
    {"a second APP1 right after the first", {{512, SecondApp1WithPair()}}, {{512, 15}}},
    {"a 1,000-byte photo at sector 10 covers sector 11",
     {{5120, PhotoWithEndAt(1000)}, {5632, {0xFF, 0xD8, 0xFF, 0xE0}}, {6144, kSmallestJpeg}},
     {{5120, 1000}, {6144, 6}}},
    {"no end within the bound: the next sector is probed",
     {{512, {0xFF, 0xD8, 0xFF, 0xE0}},
      {1024, {0xFF, 0xD8, 0xFF, 0xE0}},
      {1024 + kBound - 100, kEoi}},
     {{1024, kBound - 98}}},
    {"an end marker at the last step of the bound",
     {{512, {0xFF, 0xD8, 0xFF, 0xE0}}, {512 + kBound - 1, kEoi}},
     {{512, kBound + 1}}},
    {"an end marker one byte past the bound",
     {{512, {0xFF, 0xD8, 0xFF, 0xE0}}, {512 + kBound, kEoi}},
     {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, EndMarkerWalk, ::testing::ValuesIn(kWalkCases));

TEST_F(ScanTest, TheVolumesLastBytesEndTheWalk) {
  const int64_t total = 100 * 512;
  EXPECT_EQ(FindsOf(ScanMemory(total, 512, {{total - 512, PhotoWithEndAt(512)}})),
            (std::vector<TFind>{{total - 512, 512}}));
  // No end marker before the volume ends: no find, and the scan finishes.
  EXPECT_TRUE(ScanMemory(total, 512, {{total - 512, {0xFF, 0xD8, 0xFF, 0xE0}}, {total - 1, {0xFF}}})
                  .empty());
}

TEST_F(ScanTest, ProgressBarMovesEveryThousandSteps) {
  ScanMemory(2500 * 512, 512, {});
  EXPECT_EQ(Bar.Calls, (std::vector<std::string>{"max 2500", "min 1", "position 1001",
                                                 "position 2001", "position 2500"}));
}

// A front end turns bar positions into bytes with this unit; the bar's maximum times the
// unit must span the volume, however large.
TEST_F(ScanTest, TheProgressUnitGrowsWithVolumesBeyondTheBarsRange) {
  const std::pair<int64_t, int64_t> cases[] = {
      {int64_t{1} << 20, 1},       {INT32_MAX, 1},        {int64_t{1} << 31, 2},
      {(int64_t{1} << 32) - 1, 2}, {int64_t{1} << 32, 4},
  };
  for (const auto& [sectors, unit] : cases) {
    TScanHardDisk scanner("E:\\", Bar, List, Pump,
                          Settings(std::make_unique<fixtures::TMemoryVolume>(sectors * 512, 512)));
    EXPECT_EQ(scanner.GetSectorsPerProgressUnit(), unit) << sectors;
    EXPECT_LE(sectors / unit, INT32_MAX) << sectors;
  }
}

TEST_F(ScanTest, AFindIsStoredFlippedAndListed) {
  const std::vector<uint8_t> photo = PhotoWithEndAt(700);
  const TRecoveredFiles found = ScanMemory(64 * 512, 512, {{3 * 512, photo}});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].FileName, TempFolder() + kPathSeparator + "RECOVERED0.TMP");
  EXPECT_FALSE(found[0].Selected);
  EXPECT_TRUE(found[0].Stored);

  const TBuffData stored = ReadWholeFile(found[0].FileName);
  ASSERT_EQ(stored.size(), photo.size());
  EXPECT_EQ((std::vector<uint8_t>(stored.begin(), stored.begin() + 4)),
            (std::vector<uint8_t>{0x7F, 0x58, 0x7F, 0x60}));
  for (size_t i = 0; i < photo.size(); ++i) ASSERT_EQ(stored[i] ^ 0x80, photo[i]) << i;

  ASSERT_EQ(List.Rows.size(), 1u);
  EXPECT_EQ(List.Rows[0].FileNumber, "1");
  EXPECT_EQ(List.Rows[0].PhotoType, "JPEG");
  EXPECT_EQ(List.Rows[0].FoundIn, "RAW");
  EXPECT_EQ(List.Rows[0].FileSize, "700");
  EXPECT_EQ(List.Scrolls, 1);
}

TEST_F(ScanTest, AFindOfTheBoundsSizeIsStoredWhole) {
  const TRecoveredFiles found =
      ScanMemory(kBound + 1024 * 1024, 512, {{512, PhotoWithEndAt(kBound)}});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(List.Rows[0].FileSize, "20971520");
  EXPECT_EQ(std::filesystem::file_size(found[0].FileName), uint64_t{kBound});
}

TEST_F(ScanTest, AFindWhoseTemporaryFileCannotBeWrittenIsListedAsNotStored) {
  // A folder at the temporary file's name is neither removed nor written into.
  std::filesystem::create_directories(Folder / "RECOVERED0.TMP" / "kept");

  const TRecoveredFiles found = ScanMemory(64 * 512, 512, {{512, kSmallestJpeg}});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_FALSE(found[0].Stored);
  EXPECT_EQ(List.Rows.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_directory(Folder / "RECOVERED0.TMP" / "kept"));
}

TEST_F(ScanTest, ALaterScanOverwritesTemporaryFilesByIndexOnly) {
  const std::vector<uint8_t> first = PhotoWithEndAt(10);
  const std::vector<uint8_t> second = PhotoWithEndAt(20);
  std::vector<std::pair<int64_t, std::vector<uint8_t>>> five;
  for (int i = 1; i <= 5; ++i) five.push_back({i * 512, first});
  ScanMemory(64 * 512, 512, five);
  const TRecoveredFiles found =
      ScanMemory(64 * 512, 512, {{512, second}, {1024, second}, {1536, second}});
  ASSERT_EQ(found.size(), 3u);
  for (int index = 0; index < 5; ++index) {
    const std::string name =
        TempFolder() + kPathSeparator + "RECOVERED" + std::to_string(index) + ".TMP";
    EXPECT_EQ(std::filesystem::file_size(name), index < 3 ? 20u : 10u) << name;
  }
}

TEST_F(ScanTest, APairInsideAHeaderSegmentDoesNotCutThePhoto) {
  const std::vector<uint8_t> photo =
      Concat({kSoi, Segment(0xE0, {'J', 'F', 'I', 'F', 0, 0xFF, 0xD9, 1}),
              Segment(0xE2, {0xFF, 0xD8, 0xFF, 0xD9}), Segment(0xFE, {0xFF, 0xD9}), kScan, kEoi});
  EXPECT_EQ(FindsOf(ScanMemory(64 * 512, 512, {{512, photo}})),
            (std::vector<TFind>{{512, static_cast<uint32_t>(photo.size())}}));
}

TEST_F(ScanTest, APairInsideAHeaderSegmentStandsWhenTheStructureBreaksOff) {
  // After the pair the structure has no scan: the walk's end stands.
  const std::vector<uint8_t> noScan =
      Concat({kSoi, Segment(0xE0, {0xFF, 0xD9, 0, 0}), Segment(0xDB, {0, 1}), kEoi});
  // A marker where a segment should start: the structure is broken.
  const std::vector<uint8_t> broken =
      Concat({kSoi, Segment(0xE0, {0xFF, 0xD9, 0, 0}), {0x00, 0x00}, kScan, kEoi});
  EXPECT_EQ(FindsOf(ScanMemory(64 * 512, 512, {{512, noScan}, {1024, broken}})),
            (std::vector<TFind>{{512, 8}, {1024, 8}}));
}

TEST_F(ScanTest, APhotoThatACorruptFindRanIntoIsStillFound) {
  // Photo A lost its end; its entropy-coded data runs on into photo B at sector 4, where
  // it ends, marked.
  std::vector<uint8_t> cutShort = Concat({kSoi, Segment(0xE0, {'J', 'F', 'I', 'F', 0}), kScan});
  cutShort.resize(3 * 512, 0x5A);
  const std::vector<uint8_t> next = PhotoWithEndAt(300);
  const TRecoveredFiles found = ScanMemory(64 * 512, 512, {{512, cutShort}, {4 * 512, next}});
  EXPECT_EQ(FindsOf(found), (std::vector<TFind>{{512, 3 * 512}, {4 * 512, 300}}));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].Damage, TFindDamage::BrokenOff);
}

TEST_F(ScanTest, AThumbnailInsideAHeaderSegmentIsNeverReportedAlone) {
  // An APP1 segment long enough to hold a thumbnail that starts at sector 2.
  std::vector<uint8_t> app1Payload(1000, 0x11);
  const size_t thumbnailAt = 1024 - 512 - 6;  // offset in the payload of sector 2's first byte
  std::copy(kSmallestJpeg.begin(), kSmallestJpeg.end(), app1Payload.begin() + thumbnailAt);
  const std::vector<uint8_t> photo = Concat({kSoi, Segment(0xE1, app1Payload), kScan, kEoi});
  EXPECT_EQ(FindsOf(ScanMemory(64 * 512, 512, {{512, photo}})),
            (std::vector<TFind>{{512, static_cast<uint32_t>(photo.size())}}));
}

TEST_F(ScanTest, UnreadableSectorsAreCountedAndTheScanGoesOn) {
  auto volume = std::make_unique<fixtures::TMemoryVolume>(64 * 512, 512);
  volume->Place(512, PhotoWithEndAt(3 * 512));
  volume->Place(10 * 512, kSmallestJpeg);
  volume->MakeUnreadable(2);
  const TRecoveredFiles found = Scan(std::move(volume));
  EXPECT_EQ(FindsOf(found), (std::vector<TFind>{{512, 3 * 512}, {10 * 512, 6}}));
  EXPECT_EQ(UnreadableSectors, 1);
  const TBuffData stored = ReadWholeFile(found[0].FileName);
  for (size_t i = 512; i < 1024; ++i) ASSERT_EQ(stored[i], 0x80) << "not zero at " << i;
}

// 64-bit offsets through the disk buffer and the store, in 32-bit builds too.
TEST_F(ScanTest, PhotosBeyondFourGibibytesInAVolumeAreFoundAtTheirTrueOffsets) {
  const int64_t offset = (int64_t{4} << 30) + 7 * 512;
  const std::vector<uint8_t> photo = PhotoWithEndAt(2000);
  const TRecoveredFiles found = ScanMemory((int64_t{4} << 30) + (1 << 20), 512, {{offset, photo}});
  ASSERT_EQ(FindsOf(found), (std::vector<TFind>{{offset, 2000}}));
  TBuffData stored = ReadWholeFile(found[0].FileName);
  FlipTopBits(stored.data(), stored.size());
  EXPECT_EQ(stored, photo);
}

// A pump that stops the scan at its first poll, as a "Stop" button or a closed window does.
class TStoppingPump : public TMessagePump {
 public:
  TScanHardDisk* Scanner = nullptr;

 protected:
  void Poll() override {
    if (Scanner != nullptr) Scanner->RequestStop();
  }
};

// The next window is being read ahead when the stop comes: the scan ends after the piece
// under way, and nothing reads the card once it has returned.
TEST_F(ScanTest, AStoppedScanLeavesNoReadOfTheCardUnderWay) {
  auto memory = std::make_unique<fixtures::TMemoryVolume>(int64_t{256} << 20, 512);
  // Pieces of 5 MiB of the read ahead take 200 ms each.
  fixtures::TWatchedVolume volume(std::move(memory), 5.0 * (1 << 20) / 0.2);
  TStoppingPump pump;
  TScanHardDisk scanner("E:\\", Bar, List, pump,
                        Settings(std::make_unique<fixtures::TLentVolume>(volume)));
  ASSERT_TRUE(volume.WaitForReads(2)) << "nothing was read ahead";
  const size_t before = volume.Reads().size();
  pump.Scanner = &scanner;
  TRecoveredFiles found;
  scanner.Scan(found);

  EXPECT_EQ(volume.UnderWay, 0);
  const size_t reads = volume.Reads().size();
  EXPECT_LE(reads, before + 1) << "the read ahead went on after the stop";
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(volume.Reads().size(), reads) << "the card was read after the scan returned";
}

}  // namespace
