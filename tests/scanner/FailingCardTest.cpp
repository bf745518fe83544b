// The scanner over a failing card, through the volume interface: unreadable sectors inside
// and outside photos, a large bad area, and a card that stops answering halfway.

#include <gtest/gtest.h>

#include <cstdio>

#include "ScanFixture.h"
#include "scanner/StoredPhoto.h"
#include "tools/fixtures/JpegFactory.h"

namespace {

using fixtures::ScanTest;
using fixtures::TMemoryVolume;

constexpr int32_t kSector = 512;

struct TPlacedPhoto {
  int64_t Sector;
  std::vector<uint8_t> Bytes;
  int64_t EndSector() const {
    return Sector + (static_cast<int64_t>(Bytes.size()) + kSector - 1) / kSector;
  }
};

class FailingCard : public ScanTest {
 protected:
  // Photos of about 20 KiB, different from each other, at the given sectors.
  std::unique_ptr<TMemoryVolume> CardWith(int64_t totalBytes, const std::vector<int64_t>& sectors) {
    auto volume = std::make_unique<TMemoryVolume>(totalBytes, kSector);
    unsigned seed = 1;
    for (const int64_t sector : sectors) {
      Photos.push_back({sector, fixtures::MakeJpegAtLeast(20'000, seed++)});
      volume->Place(sector * kSector, Photos.back().Bytes);
    }
    Volume = volume.get();
    return volume;
  }

  TRecoveredFiles ScanCard(std::unique_ptr<TMemoryVolume> volume) {
    TScanHardDisk scanner("E:\\", Bar, List, Pump, Settings(std::move(volume)));
    TRecoveredFiles found;
    scanner.Scan(found);
    UnreadableSectors = scanner.GetUnreadableSectors();
    Stopped = scanner.CardStoppedResponding();
    FailedReads = Volume->FailedReads;  // the scanner owns the volume, and goes now
    return found;
  }

  // The find is photo `photo`, stored byte for byte and undamaged.
  void ExpectWhole(const TRecoveredFile& find, size_t photo) {
    const TPlacedPhoto& placed = Photos[photo];
    EXPECT_EQ(find.Offset, placed.Sector * kSector) << "photo " << photo;
    EXPECT_EQ(find.Damage, TFindDamage::None) << "photo " << photo;
    EXPECT_TRUE(find.Stored) << "photo " << photo;
    EXPECT_TRUE(ReadStoredPhoto(find.FileName, Pump) == placed.Bytes) << "photo " << photo;
  }

  std::vector<TPlacedPhoto> Photos;
  TMemoryVolume* Volume = nullptr;
  bool Stopped = false;
  int64_t FailedReads = 0;
};

TEST_F(FailingCard, APhotoWithAnUnreadableSectorIsMarkedAndTheOthersAreWhole) {
  auto volume = CardWith(8 << 20, {100, 300, 500});
  volume->MakeUnreadable(310);
  volume->MakeUnreadable(312);

  const TRecoveredFiles found = ScanCard(std::move(volume));

  ASSERT_EQ(found.size(), 3u);
  ExpectWhole(found[0], 0);
  ExpectWhole(found[2], 2);
  EXPECT_EQ(found[1].Offset, 300 * kSector);
  EXPECT_EQ(found[1].Damage, TFindDamage::UnreadableSectors);
  EXPECT_EQ(found[1].UnreadableSectors, 2);
  EXPECT_EQ(UnreadableSectors, 2);
  // The list's row is told too, and the bytes that were read are the card's.
  ASSERT_EQ(List.Finds.size(), 3u);
  EXPECT_EQ(List.Finds[1].Damage, TFindDamage::UnreadableSectors);
  const TBuffData stored = ReadStoredPhoto(found[1].FileName, Pump);
  ASSERT_GE(stored.size(), 11u * kSector);
  EXPECT_TRUE(std::equal(stored.begin(), stored.begin() + 10 * kSector, Photos[1].Bytes.begin()));
  EXPECT_TRUE(std::all_of(stored.begin() + 10 * kSector, stored.begin() + 11 * kSector,
                          [](uint8_t byte) { return byte == 0; }));
}

// All but the first sector of a photo cannot be read, its end and the start of its scan
// data among them: the walk runs on over the zeros into the next photo, which is still
// found whole on its own.
TEST_F(FailingCard, APhotoWhoseEndIsUnreadableDoesNotSwallowTheNextOne) {
  const int64_t first = 100;
  const int64_t firstEnd =
      first +
      (static_cast<int64_t>(fixtures::MakeJpegAtLeast(20'000, 1).size()) + kSector - 1) / kSector;
  auto volume = CardWith(8 << 20, {first, firstEnd, firstEnd + 100});
  volume->MakeUnreadable(first + 1, firstEnd);

  const TRecoveredFiles found = ScanCard(std::move(volume));

  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].Offset, first * kSector);
  EXPECT_EQ(found[0].Damage, TFindDamage::UnreadableSectors);
  ExpectWhole(found[1], 1);
  ExpectWhole(found[2], 2);
}

TEST_F(FailingCard, UnreadableSectorsOutsidePhotosLeaveEveryFindWhole) {
  auto volume = CardWith(8 << 20, {100, 300, 500});
  volume->MakeUnreadable(99);
  volume->MakeUnreadable(200, 260);
  const int64_t justAfter = Photos[1].EndSector();
  volume->MakeUnreadable(justAfter);

  const TRecoveredFiles found = ScanCard(std::move(volume));

  ASSERT_EQ(found.size(), 3u);
  for (size_t photo = 0; photo < 3; ++photo) ExpectWhole(found[photo], photo);
  EXPECT_EQ(UnreadableSectors, 62);
  EXPECT_FALSE(Stopped);
}

// 64 MiB of bad sectors between photos, one of them starting on the first readable sector
// after the area: read around in a bounded number of failed reads, every photo whole.
TEST_F(FailingCard, ALargeBadAreaIsReadAroundAndThePhotosAroundItAreWhole) {
  const int64_t badFirst = 50'000;
  const int64_t badEnd = badFirst + (64 << 20) / kSector;
  auto volume = CardWith(int64_t{256} << 20, {1'000, badFirst - 60, badEnd, badEnd + 90'000});
  volume->MakeUnreadable(badFirst, badEnd);

  const TRecoveredFiles found = ScanCard(std::move(volume));

  std::printf("scan over a 64 MiB bad area: %lld failed reads\n",
              static_cast<long long>(FailedReads));
  EXPECT_LT(FailedReads, 4'000);
  EXPECT_EQ(UnreadableSectors, badEnd - badFirst);
  EXPECT_FALSE(Stopped);
  ASSERT_EQ(found.size(), 4u);
  for (size_t photo = 0; photo < 4; ++photo) ExpectWhole(found[photo], photo);
}

// A card pulled out halfway through a 1 GiB scan: the scan ends at once, the finds before
// it are whole, and the scanner says that the card stopped responding.
TEST_F(FailingCard, ACardThatStopsAnsweringEndsTheScanWithTheFindsBeforeItWhole) {
  const int64_t sectors = (int64_t{1} << 30) / kSector;
  auto volume = CardWith(sectors * kSector, {100, 70'000, 200'000, sectors / 2 + 1'000});
  volume->StopAnsweringFrom(sectors / 2);

  const TRecoveredFiles found = ScanCard(std::move(volume));

  std::printf("scan of 1 GiB stopping halfway: %lld failed reads\n",
              static_cast<long long>(FailedReads));
  EXPECT_TRUE(Stopped);
  EXPECT_LT(FailedReads, 100);
  EXPECT_GE(UnreadableSectors, sectors / 2);
  ASSERT_EQ(found.size(), 3u);
  for (size_t photo = 0; photo < 3; ++photo) ExpectWhole(found[photo], photo);
  EXPECT_EQ(Bar.Calls.back(), "position " + std::to_string(Bar.Maximum));
}

}  // namespace
