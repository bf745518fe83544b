// The card's copy: every sector read from the card once and read back the same from the copy
// once it serves; what could not be read, or not be kept, read from the card again; nothing
// left behind.

#include "rawdisk/CopyKeepingVolume.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "support/MemoryVolume.h"

namespace {

constexpr int32_t kSector = 512;
constexpr int64_t kSectors = 64;

struct TCard {
  fixtures::TMemoryVolume* Card = nullptr;
  std::unique_ptr<TCopyKeepingVolume> Volume;
};

TCard CardWithCopyAt(const std::filesystem::path& copy) {
  auto card = std::make_unique<fixtures::TMemoryVolume>(kSectors * kSector, kSector);
  card->Background = [](int64_t position) { return static_cast<uint8_t>(position * 7 + position / 509); };
  card->MakeUnreadable(40);
  TCard made{card.get(), nullptr};
  made.Volume = std::make_unique<TCopyKeepingVolume>(std::move(card), copy.string());
  TVolumeGeometry geometry;
  made.Volume->GetVolumeGeometry("E:\\", geometry);
  return made;
}

std::vector<uint8_t> Sectors(TVolumeAccess& volume, uint32_t start, uint32_t count, bool& read) {
  std::vector<uint8_t> bytes(size_t(count) * kSector);
  read = volume.ReadSectors(1, start, count, bytes.data());
  return bytes;
}

// Reads in the order a scan makes them: the card once, the walk going back a little, then
// windows back over it once the copy serves.
struct TRead {
  uint32_t Start, Count;
  bool FromCard;  // the card is asked
  bool Read;
};
constexpr TRead kWalk[] = {
    {0, 32, true, true},    // kept
    {32, 16, true, false},  // holds the unreadable sector 40: fails, nothing kept
    {32, 8, true, true},    // kept
    {41, 23, true, true},   // kept
    {0, 8, true, true},     // asked again: a card that stopped answering must show
};
constexpr TRead kSearch[] = {
    {0, 40, false, true},   // from the copy
    {8, 8, false, true},    // from the copy
    {38, 4, true, false},   // sector 40 was never kept: the card is asked again
    {41, 23, false, true},  // from the copy
};

TEST(CopyKeepingVolume, ReadsEachSectorFromTheCardOnceAndTheSameBytesFromTheCopy) {
  const std::filesystem::path copy = std::filesystem::temp_directory_path() / "diruruzuz-copy-test";
  TCard card = CardWithCopyAt(copy);
  fixtures::TMemoryVolume reference(kSectors * kSector, kSector);
  reference.Background = card.Card->Background;
  reference.MakeUnreadable(40);
  const auto readAll = [&](const auto& reads) {
    for (const TRead& step : reads) {
      SCOPED_TRACE(testing::Message() << "sectors " << step.Start << " +" << step.Count);
      const size_t cardReads = card.Card->Reads.size();
      bool read = false;
      const std::vector<uint8_t> bytes = Sectors(*card.Volume, step.Start, step.Count, read);
      EXPECT_EQ(read, step.Read);
      EXPECT_EQ(card.Card->Reads.size() > cardReads, step.FromCard);
      bool expected = false;
      if (read) {
        EXPECT_EQ(bytes, Sectors(reference, step.Start, step.Count, expected));
      }
    }
  };
  readAll(kWalk);
  card.Volume->ServeFromCopy();
  readAll(kSearch);
  EXPECT_EQ(card.Volume->SectorsReadFromCopy(), 40 + 8 + 23);
  card.Volume.reset();
  EXPECT_FALSE(std::filesystem::exists(copy)) << "the copy is removed";
}

// A copy that cannot be made (its folder is gone) keeps nothing: every read goes to the card.
TEST(CopyKeepingVolume, WithoutACopyEveryReadGoesToTheCard) {
  TCard card = CardWithCopyAt(std::filesystem::temp_directory_path() / "no-such-folder" / "copy");
  card.Volume->ServeFromCopy();
  for (int pass = 0; pass < 2; ++pass) {
    bool read = false;
    Sectors(*card.Volume, 0, 32, read);
    EXPECT_TRUE(read);
  }
  EXPECT_EQ(card.Card->Reads.size(), 2u);
  EXPECT_EQ(card.Volume->SectorsReadFromCopy(), 0);
}

}  // namespace
