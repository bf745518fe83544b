#include "rawdisk/DiskBuffer.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/MemoryVolume.h"

using fixtures::TMemoryVolume;

namespace {

constexpr uint32_t kScannerBufferSize = 0x1400000;

// A distinct, position-derived byte, so that a byte served from the wrong place shows.
uint8_t PatternByte(int64_t position) {
  return static_cast<uint8_t>((position * 2654435761u) >> 13);
}

struct TBufferUnderTest {
  TMemoryVolume* Volume;
  std::unique_ptr<TDiskBuffer> Buffer;
};

TBufferUnderTest MakeBuffer(int64_t totalBytes, int32_t sectorSize,
                            uint32_t bufferSize = kScannerBufferSize) {
  auto volume = std::make_unique<TMemoryVolume>(totalBytes, sectorSize);
  volume->Background = PatternByte;
  TMemoryVolume* raw = volume.get();
  auto buffer = std::make_unique<TDiskBuffer>("E:\\", bufferSize, std::move(volume));
  return {raw, std::move(buffer)};
}

std::vector<uint8_t> Expected(int64_t offset, size_t count) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = PatternByte(offset + static_cast<int64_t>(i));
  return bytes;
}

TEST(DiskBuffer, FirstWindowStartsAtSectorOneAndHoldsTwiceTheBufferSize) {
  struct TCase {
    int32_t SectorSize;
    int64_t TotalBytes;
    uint32_t ExpectedCount;
  };
  const TCase cases[] = {
      {512, 100'000'000, 81'920},  // 40,960 sectors of buffer, doubled
      {4096, 100'000'000, 10'240},
      {2048, 100'000'000, 20'480},
      {512, 512 * 100, 99},  // a small volume: SectorCount - 1
  };
  for (const TCase& c : cases) {
    TBufferUnderTest under = MakeBuffer(c.TotalBytes, c.SectorSize);
    ASSERT_EQ(under.Volume->Reads.size(), 1u);
    EXPECT_EQ(under.Volume->Reads[0].Start, 1u) << c.SectorSize;
    EXPECT_EQ(under.Volume->Reads[0].Count, c.ExpectedCount) << c.SectorSize;
  }
}

TEST(DiskBuffer, SectorCountIsRoundedDown) {
  TBufferUnderTest under = MakeBuffer(1'000'000, 512);
  EXPECT_EQ(under.Buffer->GetSectorCount(), 1953);
  EXPECT_EQ(under.Buffer->GetBytesPerSector(), 512);
}

TEST(DiskBuffer, ReadsInsideTheWindowCostNoRawRead) {
  TBufferUnderTest under = MakeBuffer(100'000'000, 512);
  TBuffData data;
  under.Buffer->ReadBytes(4, data, 512);
  under.Buffer->ReadBytes(1000, data, 700'000);
  EXPECT_EQ(data, Expected(700'000, 1000));
  EXPECT_EQ(under.Volume->Reads.size(), 1u);
}

TEST(DiskBuffer, MissesMoveTheWindowToTheRequestsFirstSector) {
  struct TCase {
    const char* What;
    int64_t Offset;
    uint32_t Count;
    uint32_t ExpectedStart;
  };
  const int64_t windowEnd = (1 + 81'920) * int64_t{512};  // one past the window's last byte
  const TCase cases[] = {
      {"any byte of sector 0", 100, 4, 0},
      {"straddling the window's last byte", windowEnd - 2, 4, 81'920},
      {"ending on the window's last byte, at a sector boundary", windowEnd - 512, 512, 81'920},
      {"past the window", windowEnd + 5000, 4, 81'930},
  };
  for (const TCase& c : cases) {
    TBufferUnderTest under = MakeBuffer(100'000'000, 512);
    TBuffData data;
    under.Buffer->ReadBytes(c.Count, data, c.Offset);
    ASSERT_EQ(under.Volume->Reads.size(), 2u) << c.What;
    EXPECT_EQ(under.Volume->Reads[1].Start, c.ExpectedStart) << c.What;
    EXPECT_EQ(data, Expected(c.Offset, c.Count)) << c.What;
  }
}

TEST(DiskBuffer, WindowShrinksNearTheVolumeEnd) {
  TBufferUnderTest under = MakeBuffer(100'000 * int64_t{512}, 512);
  TBuffData data;
  under.Buffer->ReadBytes(4, data, 90'000 * int64_t{512});
  ASSERT_EQ(under.Volume->Reads.size(), 2u);
  EXPECT_EQ(under.Volume->Reads[1].Start, 90'000u);
  EXPECT_EQ(under.Volume->Reads[1].Count, 10'000u);
}

TEST(DiskBuffer, ServesNoByteBeyondTheLastSector) {
  const int64_t total = 100 * int64_t{512};
  TBufferUnderTest under = MakeBuffer(total, 512);
  TBuffData data;
  under.Buffer->ReadBytes(4, data, total - 2);
  EXPECT_EQ(data, Expected(total - 2, 2));
  under.Buffer->ReadBytes(4, data, total + 10);
  EXPECT_TRUE(data.empty());
  under.Buffer->ReadBytes(4, data, 512);  // and the buffer still serves the volume
  EXPECT_EQ(data, Expected(512, 4));
}

TEST(DiskBuffer, RequestsLargerThanTheWindowAreServedWhole) {
  TBufferUnderTest under = MakeBuffer(1'000'000, 512, 1024);  // a window of 4 sectors
  TBuffData data;
  under.Buffer->ReadBytes(5000, data, 777);
  EXPECT_EQ(data, Expected(777, 5000));
}

TEST(DiskBuffer, UnreadableSectorsReadAsZerosAndNothingStaleIsServed) {
  auto volume = std::make_unique<TMemoryVolume>(1'000 * int64_t{512}, 512);
  volume->Background = PatternByte;
  volume->MakeUnreadable(700);
  volume->MakeUnreadable(705);
  TDiskBuffer buffer("E:\\", 512 * 100, std::move(volume));  // 200-sector window
  TBuffData before;
  buffer.ReadBytes(512 * 10, before, 512 * 2);  // fills the window from sector 1

  TBuffData data;
  buffer.ReadBytes(512 * 8, data, 512 * 699);  // sectors 699 to 706
  ASSERT_EQ(data.size(), 512u * 8);
  for (int sector = 699; sector <= 706; ++sector) {
    const size_t begin = static_cast<size_t>(sector - 699) * 512;
    const std::vector<uint8_t> bytes(data.begin() + begin, data.begin() + begin + 512);
    if (sector == 700 || sector == 705) {
      EXPECT_EQ(bytes, std::vector<uint8_t>(512, 0)) << sector;
    } else {
      EXPECT_EQ(bytes, Expected(int64_t{sector} * 512, 512)) << sector;
    }
  }
  EXPECT_EQ(buffer.GetUnreadableSectors(), 2);
}

// Reads the whole volume front to back, window after window, as the scanner's walk does.
void ReadThrough(TDiskBuffer& buffer) {
  const int64_t volumeBytes = buffer.GetSectorCount() * buffer.GetBytesPerSector();
  for (int64_t position = buffer.GetBytesPerSector(); position < volumeBytes;) {
    position += buffer.View(position).Available;
  }
}

// Every sector outside `bad` serves the volume's bytes; every sector inside serves zeros.
void ExpectServedAround(TDiskBuffer& buffer, TSectorRange bad, int64_t fromSector) {
  const int64_t sectors = buffer.GetSectorCount();
  for (int64_t sector = fromSector; sector < sectors; sector += 97) {
    TBuffData data;
    buffer.ReadBytes(512, data, sector * 512);
    const bool inBad = sector >= bad.First && sector < bad.End;
    if (inBad) {
      ASSERT_EQ(data, std::vector<uint8_t>(512, 0)) << sector;
    } else {
      ASSERT_EQ(data, Expected(sector * 512, 512)) << sector;
    }
  }
}

// A large bad area is skipped in growing steps and its edges found again from the
// readable sides: its sectors, and only they, are unreadable, for a bounded cost.
TEST(DiskBuffer, ALargeBadAreaCostsAFewThousandFailedReadsAtMost) {
  const int64_t kSectors = (256 << 20) / 512;
  const TSectorRange bad{40'000, 40'000 + (64 << 20) / 512};  // 64 MiB
  auto volume = std::make_unique<TMemoryVolume>(kSectors * 512, 512);
  volume->Background = PatternByte;
  volume->MakeUnreadable(bad.First, bad.End);
  TMemoryVolume& raw = *volume;
  TDiskBuffer buffer("E:\\", kScannerBufferSize, std::move(volume));

  ReadThrough(buffer);

  std::printf("64 MiB bad area: %lld failed reads, %zu reads in all\n",
              static_cast<long long>(raw.FailedReads), raw.Reads.size());
  EXPECT_EQ(buffer.GetFailedReads(), raw.FailedReads);
  EXPECT_LT(raw.FailedReads, 4'000);
  EXPECT_FALSE(buffer.StoppedResponding());
  EXPECT_EQ(buffer.GetUnreadableRanges().All(), std::vector<TSectorRange>{bad});
  EXPECT_EQ(buffer.GetUnreadableSectors(), bad.Length());
  const int64_t failedBefore = raw.FailedReads;
  ExpectServedAround(buffer, bad, 1);
  EXPECT_EQ(raw.FailedReads, failedBefore) << "a sector known unreadable was asked for again";
}

// Scattered bad sectors in every block of a window: whatever is served is the volume's bytes
// or zeros that are counted, and the going back within its budget reaches every readable
// sector between them.
TEST(DiskBuffer, ScatteredBadSectorsServeNothingButTheVolumesBytesOrZeros) {
  const int64_t kSectors = 200'000;
  auto volume = std::make_unique<TMemoryVolume>(kSectors * 512, 512);
  volume->Background = PatternByte;
  for (uint32_t sector = 3'000; sector < 150'000; sector += 1'237) volume->MakeUnreadable(sector);
  TMemoryVolume& raw = *volume;
  TDiskBuffer buffer("E:\\", kScannerBufferSize, std::move(volume));
  ReadThrough(buffer);

  const TUnreadableRanges& unreadable = buffer.GetUnreadableRanges();
  for (int64_t sector = 1; sector < kSectors; sector += 13) {
    TBuffData data;
    buffer.ReadBytes(512, data, sector * 512);
    const bool bad = sector >= 3'000 && sector < 150'000 && (sector - 3'000) % 1'237 == 0;
    if (unreadable.CountWithin(sector, sector + 1) == 1) {
      ASSERT_EQ(data, std::vector<uint8_t>(512, 0)) << sector;
    } else {
      ASSERT_FALSE(bad) << sector;
      ASSERT_EQ(data, Expected(sector * 512, 512)) << sector;
    }
  }
  EXPECT_EQ(buffer.GetUnreadableSectors(), (150'000 - 3'000) / 1'237 + 1);
  std::printf("119 scattered bad sectors: %lld failed reads, %lld sectors unreadable\n",
              static_cast<long long>(raw.FailedReads),
              static_cast<long long>(buffer.GetUnreadableSectors()));
}

// A card pulled out halfway through: the reading ends there with the rest unreadable, the
// user can be told, and what was read before stays exact.
TEST(DiskBuffer, ACardThatStopsAnsweringEndsTheReadingPromptly) {
  const int64_t kSectors = (int64_t{1} << 30) / 512;
  const int64_t stop = kSectors / 2;
  auto volume = std::make_unique<TMemoryVolume>(kSectors * 512, 512);
  volume->StopAnsweringFrom(stop);
  TMemoryVolume& raw = *volume;
  TDiskBuffer buffer("E:\\", kScannerBufferSize, std::move(volume));

  ReadThrough(buffer);

  std::printf("card stopping halfway through 1 GiB: %lld failed reads, %zu reads in all\n",
              static_cast<long long>(raw.FailedReads), raw.Reads.size());
  EXPECT_TRUE(buffer.StoppedResponding());
  EXPECT_LT(raw.FailedReads, 100);
  const std::vector<TSectorRange> lost = buffer.GetUnreadableRanges().All();
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_LE(lost[0].First, stop);
  EXPECT_GT(lost[0].First, stop - 81'920) << "more than the window that met the end was lost";
  EXPECT_EQ(lost[0].End, kSectors);
  const size_t readsBefore = raw.Reads.size();
  TBuffData data;
  buffer.ReadBytes(4, data, 1'000 * 512);  // before the stop: lost with the card as well
  EXPECT_EQ(data, std::vector<uint8_t>(4, 0));
  EXPECT_EQ(raw.Reads.size(), readsBefore) << "a card that stopped answering was asked again";
}

TEST(UnreadableRanges, MergesSplitsAndCounts) {
  TUnreadableRanges ranges;
  EXPECT_EQ(ranges.Add(10, 20), 10);
  EXPECT_EQ(ranges.Add(30, 40), 10);
  EXPECT_EQ(ranges.Add(20, 30), 10);  // touching both: one range
  EXPECT_EQ(ranges.All(), (std::vector<TSectorRange>{{10, 40}}));
  EXPECT_EQ(ranges.Add(15, 45), 5);
  ranges.Remove(20, 25);
  EXPECT_EQ(ranges.All(), (std::vector<TSectorRange>{{10, 20}, {25, 45}}));
  EXPECT_EQ(ranges.Count(), 30);
  EXPECT_EQ(ranges.CountWithin(18, 27), 4);
  EXPECT_EQ(ranges.Within(0, 12), (std::vector<TSectorRange>{{10, 12}}));
  EXPECT_EQ(ranges.CountWithin(20, 25), 0);
  ranges.Remove(0, 100);
  EXPECT_TRUE(ranges.Empty());
  EXPECT_EQ(ranges.Count(), 0);
}

TEST(DiskBuffer, AVolumeWithoutSectorSizeIsRefusedNamingDriveAndReason) {
  auto volume = std::make_unique<TMemoryVolume>(1'000'000, 0);
  volume->Reason = "Permission denied";
  try {
    TDiskBuffer buffer("/dev/sdz1", kScannerBufferSize, std::move(volume));
    FAIL() << "a volume without a sector size was accepted";
  } catch (const EDriveUnreadable& error) {
    EXPECT_STREQ(error.what(), "Cannot read drive /dev/sdz1: Permission denied");
  }
}

}  // namespace
