// Cards made to hold the scan up: whatever they claim, the work a scan does stays bounded
// by what it reads. Work is counted in the scan's own steps, never timed.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "ScanFixture.h"
#include "picture/DecodeWork.h"
#include "rawdisk/DiskBuffer.h"
#include "scanner/DecodeCheck.h"
#include "scanner/JpegRules.h"
#include "tools/fixtures/CraftedPhotos.h"
#include "tools/fixtures/JpegFactory.h"
#include "tools/fixtures/SyntheticPicture.h"

namespace {

using fixtures::TMemoryVolume;

constexpr int32_t kSector = 512;

// A photo's start at every sector and nothing that ends one, as a crafted card or a dying
// reader that returns one sector for every read gives.
// Photo starts at every sector of the first `startsUpTo` bytes (all of them by default),
// zeros after them and after each start.
std::unique_ptr<TMemoryVolume> PhotoStartsAtEverySector(int64_t size, int64_t startsUpTo = -1) {
  auto volume = std::make_unique<TMemoryVolume>(size, kSector);
  if (startsUpTo < 0) startsUpTo = size;
  volume->Background = [startsUpTo](int64_t position) -> uint8_t {
    static constexpr uint8_t kStart[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F'};
    const int64_t inSector = position % kSector;
    if (position >= startsUpTo) return 0x00;
    return inSector < int64_t{sizeof kStart} ? kStart[inSector] : 0x00;
  };
  return volume;
}

// Random bytes thick with FF: photo starts, APP1 segments whose lengths jump ahead, and a
// few end markers, so that walks from different sectors take different paths and meet.
std::unique_ptr<TMemoryVolume> MarkerThicket(int64_t size, unsigned seed) {
  auto volume = std::make_unique<TMemoryVolume>(size, kSector);
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random() % 16 == 0 ? 0xFF : random());
  for (int64_t sector = 0; sector < size / kSector; sector += 1 + random() % 3) {
    const size_t at = static_cast<size_t>(sector * kSector);
    bytes[at] = 0xFF, bytes[at + 1] = 0xD8, bytes[at + 2] = 0xFF, bytes[at + 3] = 0xE1;
  }
  // End markers only rarely: most walks meet none within the bound.
  for (uint8_t& byte : bytes) {
    if (byte == 0xD9 && random() % 8 != 0) byte = 0xD8;
  }
  volume->Place(0, bytes);
  return volume;
}

// From every third byte, so that walks start on, beside and inside the paths kept.
TEST(EndMarkerWalk, EndsWhereTheWalkWithoutMemoryEnds) {
  constexpr int64_t kSize = 256 * 1024;
  constexpr int64_t kBound = 16 * 1024;
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    TDiskBuffer buffer("E:\\", 1 << 20, MarkerThicket(kSize, seed));
    fixtures::TCountingPump pump;
    TEndMarkerWalk walk(buffer, kBound, pump);
    int ended = 0;
    int walks = 0;
    for (int64_t offset = 0; offset < kSize; offset += 3, ++walks) {
      const int64_t expected = WalkToEndMarker(buffer, offset, kBound, pump);
      ASSERT_EQ(walk.Find(offset), expected) << offset;
      ended += expected >= 0 ? 1 : 0;
    }
    EXPECT_GT(ended, 100);
    EXPECT_LT(ended, walks * 9 / 10);
  }
}

class CraftedCard : public fixtures::ScanTest {
 protected:
  // Steps the scan took, with photos in pieces put together or not.
  uint64_t StepsToScan(std::unique_ptr<TMemoryVolume> volume, bool reassemble) {
    TScanSettings settings = Settings(std::move(volume));
    settings.ReassemblePieces = reassemble;
    TScanHardDisk scanner("E:\\", Bar, List, Pump, std::move(settings));
    TRecoveredFiles found;
    const uint64_t before = Pump.CallCount();
    scanner.Scan(found);
    Found = found.size();
    return Pump.CallCount() - before + scanner.GetLookAheadSteps();
  }
  size_t Found = 0;
};

// Each walk once went to the bound again: steps grew with the card's size times the bound.
// The walks that look ahead for photos to decode beside the scan count too.
TEST_F(CraftedCard, PhotoStartsAtEverySectorAreWalkedOnce) {
  constexpr int64_t kSize = 8 << 20;
  for (bool reassemble : {false, true}) {
    SCOPED_TRACE(reassemble);
    const uint64_t steps = StepsToScan(PhotoStartsAtEverySector(kSize), reassemble);
    EXPECT_EQ(Found, 0u);
    EXPECT_LT(steps, uint64_t{3} * kSize);
  }
}

// A card larger than the walk's bound, whose first sectors start photos with no end after
// them: each start's walk may run the whole bound, but the look ahead walks it once.
TEST_F(CraftedCard, StartsWithoutAnEndBeforeAWholeBoundAreWalkedOnce) {
  constexpr int64_t kSize = 24 << 20;
  const uint64_t steps = StepsToScan(PhotoStartsAtEverySector(kSize, 64 * kSector), true);
  EXPECT_EQ(Found, 0u);
  EXPECT_LT(steps, uint64_t{3} * kSize);
}

// Headers that claim gigapixels, alone or before another photo's data, and copies of a large
// photo's first KiB before other data: the scan's decodes stay within the find's budget
// (plus the one decode that crosses it) and every find is kept as the walk delimited it.
TEST_F(CraftedCard, DecodesWithinTheFindsBudget) {
  const struct {
    const char* What;
    fixtures::TVolumeImageBuilder Card;
    size_t Finds;
  } cases[] = {
      {"ten 290-byte finds claiming 65500 x 65500", fixtures::HugeClaimCard(10), 10},
      {"one such header and 64 KiB of data", fixtures::HugeClaimWithDataCard(), 1},
      {"three 12-megapixel first KiBs before other data",
       fixtures::TruncatedHeadersCard(3, 256 * 1024), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    auto volume = std::make_unique<TMemoryVolume>(c.Card.Size(), kSector);
    volume->Place(0, c.Card.Bytes());
    TScanHardDisk scanner("E:\\", Bar, List, Pump, Settings(std::move(volume)));
    ASSERT_TRUE(scanner.ReassemblesPieces());
    TRecoveredFiles found;
    scanner.Scan(found);
    EXPECT_EQ(found.size(), c.Finds);
    const uint64_t perFind =
        TFragmentJoin::kDecodeBlocks + DecodeBlockBudget(static_cast<size_t>(c.Card.Size()));
    EXPECT_LE(uint64_t(scanner.GetBlocksDecoded()), c.Finds * perFind);
  }
}

}  // namespace

namespace {

// Photos whose headers ask for far more work than their bytes carry: each check is spent
// within the decode's bound, and says the photo is not whole.
TEST(CraftedPhotoCheck, StaysWithinTheDecodesBound) {
  using fixtures::TJpegColour;
  const struct {
    const char* What;
    std::vector<uint8_t> Photo;
  } cases[] = {
      {"290 bytes claiming 65500 x 65500",
       fixtures::HugeClaimPhoto(65500, 65500, TJpegColour::Rgb, 290)},
      {"369 bytes of inks claiming 65497 x 65497",
       fixtures::HugeClaimPhoto(65497, 65497, TJpegColour::Cmyk, 369)},
      {"a progressive photo of 5,000 empty scans",
       fixtures::ManyEmptyScansPhoto(4000, 3000, 150'000, 5000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const uint64_t bound = DecodeBlockBudget(c.Photo.size());
    const TDecodeVerdict verdict = CheckDecoding(c.Photo.data(), c.Photo.size());
    EXPECT_FALSE(verdict.Whole);
    EXPECT_LE(uint64_t(verdict.BlocksWorked), bound);
    const TBreakLook look = LocateBreak(c.Photo.data(), c.Photo.size(), {100, 200}, 2);
    EXPECT_FALSE(look.Verdict.Whole);
    EXPECT_LE(uint64_t(look.Verdict.BlocksWorked), bound);
    const TDecodeVerdict joined = CheckDecoding(c.Photo.data(), c.Photo.size(), {int64_t(c.Photo.size() / 2)});
    EXPECT_FALSE(joined.Whole);
    EXPECT_LE(uint64_t(joined.BlocksWorked), bound);
  }
}

// The bound leaves real photos alone, the largest and the most compressed among them.
TEST(CraftedPhotoCheck, RealPhotosDecodeWholeWithinTheBound) {
  fixtures::TEncodeOptions progressive;
  progressive.Progressive = true;
  fixtures::TEncodeOptions low;
  low.Quality = 5;
  const struct {
    const char* What;
    std::vector<uint8_t> Photo;
  } cases[] = {
      {"a noisy 4 MB photo", fixtures::MakeJpegAtLeast(4'000'000, 2)},
      {"a progressive photo", fixtures::EncodeJpeg(fixtures::MakePicture(1600, 1200, 4), progressive)},
      {"a flat photo at quality 5",
       fixtures::EncodeJpeg(fixtures::MakePicture(4000, 3000, 4, 0), low)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const TDecodeVerdict verdict = CheckDecoding(c.Photo.data(), c.Photo.size());
    EXPECT_TRUE(verdict.Whole);
    EXPECT_LT(uint64_t(verdict.BlocksWorked), DecodeBlockBudget(c.Photo.size()) / 4);
  }
}

}  // namespace
