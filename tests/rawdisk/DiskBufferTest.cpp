#include "rawdisk/DiskBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

#include "support/MemoryVolume.h"
#include "support/WatchedVolume.h"

using fixtures::TMemoryVolume;
using fixtures::TRawRead;
using fixtures::TWatchedVolume;

void PrintTo(const TWindowReading& reading, std::ostream* out) {
  *out << "{KeepHeldSectors " << reading.KeepHeldSectors << ", ReadAhead " << reading.ReadAhead
       << "}";
}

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
                            uint32_t bufferSize = kScannerBufferSize, TWindowReading reading = {}) {
  auto volume = std::make_unique<TMemoryVolume>(totalBytes, sectorSize);
  volume->Background = PatternByte;
  TMemoryVolume* raw = volume.get();
  auto buffer = std::make_unique<TDiskBuffer>("E:\\", bufferSize, std::move(volume), reading);
  return {raw, std::move(buffer)};
}

// Today's placement shows in the raw reads when every move reads its whole window.
constexpr TWindowReading kWholeWindows{.KeepHeldSectors = false, .ReadAhead = false};
constexpr TWindowReading kReadAhead{.KeepHeldSectors = true, .ReadAhead = true};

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

// The window moves to the request's first sector (what a whole-window read shows); with
// the sectors held kept, only those the new window does not share with the old are read.
TEST(DiskBuffer, MissesMoveTheWindowToTheRequestsFirstSector) {
  struct TCase {
    const char* What;
    int64_t Offset;
    uint32_t Count;
    uint32_t WindowStart;
    TRawRead ReadOnce;
  };
  const int64_t windowEnd = (1 + 81'920) * int64_t{512};  // one past the window's last byte
  const TCase cases[] = {
      {"any byte of sector 0", 100, 4, 0, {0, 1}},
      {"straddling the window's last byte", windowEnd - 2, 4, 81'920, {81'921, 81'919}},
      {"ending on the window's last byte, at a sector boundary", windowEnd - 512, 512, 81'920,
       {81'921, 81'919}},
      {"past the window", windowEnd + 5000, 4, 81'930, {81'930, 81'920}},
  };
  for (const TCase& c : cases) {
    for (const bool wholeWindows : {true, false}) {
      TBufferUnderTest under =
          MakeBuffer(100'000'000, 512, kScannerBufferSize, wholeWindows ? kWholeWindows : TWindowReading{});
      TBuffData data;
      under.Buffer->ReadBytes(c.Count, data, c.Offset);
      ASSERT_EQ(under.Volume->Reads.size(), 2u) << c.What;
      const TRawRead expected = wholeWindows ? TRawRead{c.WindowStart, 81'920} : c.ReadOnce;
      EXPECT_EQ(under.Volume->Reads[1].Start, expected.Start) << c.What << wholeWindows;
      EXPECT_EQ(under.Volume->Reads[1].Count, expected.Count) << c.What << wholeWindows;
      EXPECT_EQ(data, Expected(c.Offset, c.Count)) << c.What;
    }
  }
}

// The scanner's road through a card: forward over each window's end, back to the first
// sector of the photo whose walk crossed it, up to the walk's bound behind, and on. Every
// sector is read once, and every byte served is the volume's.
TEST(DiskBuffer, EachSectorIsReadOnceAsTheScannerGoesForwardAndBack) {
  constexpr int64_t kSectors = 400'000;
  constexpr int64_t kWindow = 81'920;
  TBufferUnderTest under = MakeBuffer(kSectors * 512, 512);
  TBuffData data;
  int64_t windowStart = 1;
  for (int64_t back = 1; windowStart + kWindow < kSectors; back = back * 7 % 40'960 + 1) {
    const int64_t crossing = (windowStart + kWindow) * 512 - 2;  // straddles the last byte
    under.Buffer->ReadBytes(4, data, crossing);
    ASSERT_EQ(data, Expected(crossing, 4));
    const int64_t photoStart = (windowStart + kWindow - 1 - back) * 512;
    under.Buffer->ReadBytes(20'000, data, photoStart);
    ASSERT_EQ(data, Expected(photoStart, 20'000)) << back;
    windowStart = photoStart / 512;
  }
  for (int64_t position = windowStart * 512; position < kSectors * 512;) {
    position += under.Buffer->View(position).Available;
  }
  std::map<int64_t, int> readsOf;
  for (const TRawRead& read : under.Volume->Reads) {
    for (int64_t sector = read.Start; sector < int64_t{read.Start} + read.Count; ++sector) {
      ++readsOf[sector];
    }
  }
  EXPECT_EQ(readsOf.size(), static_cast<size_t>(kSectors - 1)) << "sector 0 is not asked for";
  for (const auto& [sector, reads] : readsOf) ASSERT_EQ(reads, 1) << "sector " << sector;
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

// A failing card is read around alike whether the sectors held are kept, and whether the
// next window is read ahead.
class FailingCard : public testing::TestWithParam<TWindowReading> {};

INSTANTIATE_TEST_SUITE_P(DiskBuffer, FailingCard,
                         testing::Values(kWholeWindows, TWindowReading{}, kReadAhead),
                         [](const testing::TestParamInfo<TWindowReading>& info) {
                           return std::string(!info.param.KeepHeldSectors ? "WholeWindows"
                                              : info.param.ReadAhead      ? "ReadAhead"
                                                                          : "ReadOnce");
                         });

// A large bad area is skipped in growing steps and its edges found again from the
// readable sides: its sectors, and only they, are unreadable, for a bounded cost.
TEST_P(FailingCard, ALargeBadAreaCostsAFewThousandFailedReadsAtMost) {
  const int64_t kSectors = (256 << 20) / 512;
  const TSectorRange bad{40'000, 40'000 + (64 << 20) / 512};  // 64 MiB
  auto volume = std::make_unique<TMemoryVolume>(kSectors * 512, 512);
  volume->Background = PatternByte;
  volume->MakeUnreadable(bad.First, bad.End);
  TMemoryVolume& raw = *volume;
  TDiskBuffer buffer("E:\\", kScannerBufferSize, std::move(volume), GetParam());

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
  buffer.EndReadAhead();  // the volume is looked at from here
  EXPECT_EQ(raw.FailedReads, failedBefore) << "a sector known unreadable was asked for again";
}

// Scattered bad sectors in every block of a window: whatever is served is the volume's bytes
// or zeros that are counted, and the going back within its budget reaches every readable
// sector between them.
TEST_P(FailingCard, ScatteredBadSectorsServeNothingButTheVolumesBytesOrZeros) {
  const int64_t kSectors = 200'000;
  auto volume = std::make_unique<TMemoryVolume>(kSectors * 512, 512);
  volume->Background = PatternByte;
  for (uint32_t sector = 3'000; sector < 150'000; sector += 1'237) volume->MakeUnreadable(sector);
  TMemoryVolume& raw = *volume;
  TDiskBuffer buffer("E:\\", kScannerBufferSize, std::move(volume), GetParam());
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
  buffer.EndReadAhead();
  std::printf("119 scattered bad sectors: %lld failed reads, %lld sectors unreadable\n",
              static_cast<long long>(raw.FailedReads),
              static_cast<long long>(buffer.GetUnreadableSectors()));
}

// A card pulled out halfway through: the reading ends there with the rest unreadable, the
// user can be told, and what was read before stays exact.
TEST_P(FailingCard, ACardThatStopsAnsweringEndsTheReadingPromptly) {
  const int64_t kSectors = (int64_t{1} << 30) / 512;
  const int64_t stop = kSectors / 2;
  auto volume = std::make_unique<TMemoryVolume>(kSectors * 512, 512);
  volume->StopAnsweringFrom(stop);
  TMemoryVolume& raw = *volume;
  TDiskBuffer buffer("E:\\", kScannerBufferSize, std::move(volume), GetParam());

  ReadThrough(buffer);
  buffer.EndReadAhead();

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

// A buffer over a watched volume of `sectors` 512-byte sectors with the test pattern; the
// volume outlives the buffer.
struct TWatchedBuffer {
  std::unique_ptr<TWatchedVolume> Volume;
  std::unique_ptr<TDiskBuffer> Buffer;
};

TWatchedBuffer MakeWatchedBuffer(int64_t sectors, uint32_t bufferSize, TWindowReading reading,
                                 const std::vector<uint32_t>& bad = {}, double bytesPerSecond = 0) {
  auto memory = std::make_unique<TMemoryVolume>(sectors * 512, 512);
  memory->Background = PatternByte;
  for (const uint32_t sector : bad) memory->MakeUnreadable(sector);
  TWatchedBuffer under;
  under.Volume = std::make_unique<TWatchedVolume>(std::move(memory), bytesPerSecond);
  under.Buffer = std::make_unique<TDiskBuffer>(
      "E:\\", bufferSize, std::make_unique<fixtures::TLentVolume>(*under.Volume), reading);
  return under;
}

// The next window is read on a thread of its own while the caller works through the
// current one, which stays as it was: moving on into the next one reads nothing on the
// caller's thread. The run read ahead holds half a window; the rest of a window is read on
// the reader's thread too, from where that run ended.
TEST(DiskBuffer, TheNextWindowIsReadAheadOnAThreadOfItsOwn) {
  constexpr int64_t kWindow = 2'000;  // sectors
  TWatchedBuffer under = MakeWatchedBuffer(10'000, kWindow / 2 * 512, kReadAhead);
  // The first window, then the next one's first half in 8 pieces of 125 sectors.
  ASSERT_TRUE(under.Volume->WaitForReads(1 + 8)) << "the window after the first was not read";
  TBuffData data;
  under.Buffer->ReadBytes(4, data, kWindow * 512 - 2);  // the first window's last bytes
  EXPECT_EQ(data, Expected(kWindow * 512 - 2, 4));
  const std::vector<fixtures::TWatchedRead> ahead = under.Volume->Reads();
  ASSERT_EQ(ahead.size(), 1u + 8) << "the window moved before it was asked to";
  for (size_t piece = 1; piece < ahead.size(); ++piece) {
    EXPECT_NE(ahead[piece].Thread, std::this_thread::get_id());
  }
  EXPECT_EQ(ahead[1].Start, 1u + kWindow);
  EXPECT_EQ(ahead.back().Start + ahead.back().Count, 1u + kWindow + kWindow / 2);

  const int64_t straddling = (kWindow + 1) * 512 - 2;  // moves the window to sector 2,000
  under.Buffer->ReadBytes(10'000, data, straddling);
  EXPECT_EQ(data, Expected(straddling, 10'000));
  // The rest of that window, [3,001, 4,000), then the first half of the one after it.
  ASSERT_TRUE(under.Volume->WaitForReads(1 + 8 + 8 + 8)) << "nothing more was read ahead";
  EXPECT_EQ(under.Volume->Reads()[1 + 8].Start, 3'001u);
  EXPECT_EQ(under.Volume->Reads()[1 + 8 + 8].Start, 4'000u);
  EXPECT_EQ(under.Volume->Reads().back().Start + under.Volume->Reads().back().Count, 5'000u);
  under.Buffer->EndReadAhead();
  for (const fixtures::TWatchedRead& read : under.Volume->Reads()) {
    EXPECT_FALSE(read.Thread == std::this_thread::get_id() && read.Start > 1) << read.Start;
  }
  EXPECT_FALSE(under.Volume->Overlapped) << "the volume was called from two threads at once";
}

// A sector that the read ahead could not read is told only once the window reaches it,
// and then as it would be without reading ahead.
TEST(DiskBuffer, AReadAheadFailureIsToldWhenItsWindowIsReached) {
  constexpr int64_t kWindow = 2'000;
  const std::vector<uint32_t> bad = {3'000, 3'001, 3'500};
  TWatchedBuffer ahead = MakeWatchedBuffer(10'000, kWindow / 2 * 512, kReadAhead, bad);
  TWatchedBuffer plain = MakeWatchedBuffer(10'000, kWindow / 2 * 512, {}, bad);
  // The first window, then the next one's first half in 8 pieces of 125 sectors from sector
  // 2,001 on: the last, [2,876, 3,001), holds the first bad sector and fails. Looked up by its
  // place: the read ahead may have gone on meanwhile.
  ASSERT_TRUE(ahead.Volume->WaitForReads(1 + 8)) << "the read ahead did not reach the bad piece";
  const fixtures::TWatchedRead badPiece = ahead.Volume->Reads()[8];
  EXPECT_EQ(badPiece.Start, 2'876u);
  ASSERT_FALSE(badPiece.Read);
  EXPECT_EQ(ahead.Buffer->GetFailedReads(), 0);
  EXPECT_EQ(ahead.Buffer->GetUnreadableSectors(), 0);

  for (TWatchedBuffer* under : {&ahead, &plain}) {
    TBuffData data;
    under->Buffer->ReadBytes(512 * 4, data, 2'999 * 512);
    std::vector<uint8_t> expected = Expected(2'999 * 512, 512 * 4);
    std::fill(expected.begin() + 512, expected.begin() + 3 * 512, 0);
    EXPECT_EQ(data, expected);
    EXPECT_EQ(under->Buffer->GetUnreadableRanges().All(),
              (std::vector<TSectorRange>{{3'000, 3'002}, {3'500, 3'501}}));
    under->Buffer->EndReadAhead();
  }
  int64_t failed = 0;
  for (const fixtures::TWatchedRead& read : ahead.Volume->Reads()) failed += read.Read ? 0 : 1;
  EXPECT_EQ(ahead.Buffer->GetFailedReads(), failed) << "a failed read went uncounted or twice";
}

// The same when the failure lies in the rest of a window, read on from where the run read
// ahead ended: the whole window's fill is read around its bad area as without reading ahead.
TEST(DiskBuffer, AFailureInTheRestOfAWindowIsToldAsWithoutReadingAhead) {
  constexpr int64_t kWindow = 2'000;
  const std::vector<uint32_t> bad = {3'500, 3'501};
  TWatchedBuffer ahead = MakeWatchedBuffer(10'000, kWindow / 2 * 512, kReadAhead, bad);
  TWatchedBuffer plain = MakeWatchedBuffer(10'000, kWindow / 2 * 512, {}, bad);
  ASSERT_TRUE(ahead.Volume->WaitForReads(1 + 8)) << "the next half window was not read";
  for (TWatchedBuffer* under : {&ahead, &plain}) {
    TBuffData data;
    under->Buffer->ReadBytes(4, data, (kWindow + 1) * 512 - 2);  // moves the window to 2,000
    under->Buffer->ReadBytes(512 * 4, data, 3'499 * 512);
    std::vector<uint8_t> expected = Expected(3'499 * 512, 512 * 4);
    std::fill(expected.begin() + 512, expected.begin() + 3 * 512, 0);
    EXPECT_EQ(data, expected);
    EXPECT_EQ(under->Buffer->GetUnreadableRanges().All(),
              (std::vector<TSectorRange>{{3'500, 3'502}}));
    under->Buffer->EndReadAhead();
  }
  int64_t failed = 0;
  for (const fixtures::TWatchedRead& read : ahead.Volume->Reads()) failed += read.Read ? 0 : 1;
  EXPECT_GT(failed, 0);
  EXPECT_EQ(ahead.Buffer->GetFailedReads(), failed) << "a failed read went uncounted or twice";
}

// Destroying the buffer, or ending its reading ahead, waits for the piece under way only.
TEST(DiskBuffer, AReadAheadNoLongerWantedEndsAfterThePieceUnderWay) {
  for (const bool destroy : {true, false}) {
    // 8 pieces of 250 sectors, each 128,000 bytes, served in 200 ms.
    TWatchedBuffer under = MakeWatchedBuffer(10'000, 1'000 * 512, kReadAhead, {}, 128'000 / 0.2);
    ASSERT_TRUE(under.Volume->WaitForReads(2));
    const size_t before = under.Volume->Reads().size();
    if (destroy) {
      under.Buffer.reset();
    } else {
      under.Buffer->EndReadAhead();
    }
    EXPECT_EQ(under.Volume->UnderWay, 0) << destroy;
    EXPECT_LE(under.Volume->Reads().size(), before + 1) << destroy;
  }
}

// A card that takes its time: a read on the reader's thread ends only once the caller's
// window has answered meanwhile; a read on the caller's own thread is noted, for it would
// keep the window from answering.
class TSlowCard : public TMemoryVolume {
 public:
  using TMemoryVolume::TMemoryVolume;
  std::atomic<int> Answers{0};
  std::atomic<bool> ReadOnCallersThread{false};
  const std::thread::id Caller = std::this_thread::get_id();

  bool ReadSectors(TDriveNumber drive, uint32_t start, uint32_t count, uint8_t* destination) override {
    if (std::this_thread::get_id() == Caller) {
      ReadOnCallersThread = true;
    } else {
      const int before = Answers;
      for (int wait = 0; wait < 1000 && Answers == before; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return TMemoryVolume::ReadSectors(drive, start, count, destination);
  }
};

TEST(DiskBuffer, TheCallersWindowAnswersWhileTheCardReadsEvenTheFirstWindow) {
  auto card = std::make_unique<TSlowCard>(int64_t{16} << 20, 512);
  card->Background = PatternByte;
  TSlowCard& slow = *card;
  int answers = 0;
  TDiskBuffer buffer("E:\\", 1 << 20, std::move(card), kReadAhead, [&] {
    ++answers;
    ++slow.Answers;
  });
  EXPECT_GT(answers, 0);
  TBuffData bytes;
  buffer.ReadBytes(4096, bytes, 512);
  EXPECT_EQ(bytes, Expected(512, 4096));
  // The next window, read ahead meanwhile, is waited for the same way.
  const int64_t nextWindow = 512 + (int64_t{2} << 20);
  buffer.ReadBytes(4096, bytes, nextWindow);
  EXPECT_EQ(bytes, Expected(nextWindow, 4096));
  EXPECT_FALSE(slow.ReadOnCallersThread);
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
