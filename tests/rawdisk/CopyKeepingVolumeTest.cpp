// The card's copy: every sector read from the card once and read back the same from the copy
// once it serves; what could not be read, or not be kept, read from the card again; nothing
// left behind.

#include "rawdisk/CopyKeepingVolume.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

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
    {38, 4, true, false},   // 38 and 39 from the copy; 40 was never kept: the card is asked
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
  EXPECT_EQ(card.Volume->SectorsReadFromCopy(), 40 + 8 + 2 + 23);
  EXPECT_EQ(card.Card->Reads.back().Start, 40) << "only what the copy does not hold is asked for";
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

// Waits, a few seconds at most, for `done` to hold.
template <typename TDone>
bool Eventually(TDone done) {
  for (int tries = 0; tries < 5000 && !done(); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

struct TCopiedCard {
  fixtures::TMemoryVolume* Card = nullptr;
  std::unique_ptr<TCopyKeepingVolume> Volume;
  std::unique_ptr<fixtures::TMemoryVolume> Reference;
};

// A card of several of the copying's pieces and a few sectors more.
constexpr int64_t kCopiedSectors = 3 * 2048 + 5;

TCopiedCard CopiedCard(const std::filesystem::path& copy,
                       const std::function<void(fixtures::TMemoryVolume&)>& damage) {
  auto card = std::make_unique<fixtures::TMemoryVolume>(kCopiedSectors * kSector, kSector);
  card->Background = [](int64_t position) {
    return static_cast<uint8_t>(position * 13 + position / 511);
  };
  damage(*card);
  TCopiedCard made;
  made.Card = card.get();
  made.Reference = std::make_unique<fixtures::TMemoryVolume>(kCopiedSectors * kSector, kSector);
  made.Reference->Background = card->Background;
  made.Volume = std::make_unique<TCopyKeepingVolume>(std::move(card), copy.string());
  TVolumeGeometry geometry;
  made.Volume->GetVolumeGeometry("E:\\", geometry);
  return made;
}

// Copied ahead while the scan works, the card is read once, a piece at a time, and the
// scan's reads of what was copied come from the copy, the same bytes, without asking it.
TEST(CopyKeepingVolume, ACardCopiedAheadServesTheScanFromTheCopy) {
  const std::filesystem::path copy =
      std::filesystem::temp_directory_path() / "diruruzuz-copy-ahead";
  TCopiedCard card = CopiedCard(copy, [](fixtures::TMemoryVolume&) {});
  bool read = false;
  Sectors(*card.Volume, 0, 8, read);  // the scan's first window, read before the copying
  ASSERT_TRUE(read);
  card.Volume->CopyAhead(1, kCopiedSectors);
  ASSERT_TRUE(Eventually([&] { return card.Volume->SectorsKept() == kCopiedSectors; }));
  int64_t readFromCard = 0;
  for (const fixtures::TRawRead& raw : card.Card->Reads) {
    EXPECT_LE(raw.Count, 2048u);
    readFromCard += raw.Count;
  }
  EXPECT_EQ(readFromCard, kCopiedSectors) << "each sector once";

  const size_t cardReads = card.Card->Reads.size();
  for (const auto& [start, count] : {std::pair<uint32_t, uint32_t>{0, 8}, {2040, 100}, {6140, 9}}) {
    const std::vector<uint8_t> bytes = Sectors(*card.Volume, start, count, read);
    ASSERT_TRUE(read);
    bool expected = false;
    EXPECT_EQ(bytes, Sectors(*card.Reference, start, count, expected)) << start;
  }
  EXPECT_EQ(card.Card->Reads.size(), cardReads);
  EXPECT_EQ(card.Volume->SectorsReadFromCopy(), 8 + 100 + 9);
  card.Volume.reset();
  EXPECT_FALSE(std::filesystem::exists(copy));
}

// A read that fails ends the copying ahead for good: from then on every read asks the card,
// so that a card that stopped answering shows, and its bad areas are read by the buffer's
// careful reading, not by the copying.
TEST(CopyKeepingVolume, AFailedReadEndsTheCopyingAheadAndTheCardIsAskedAgain) {
  const std::filesystem::path copy =
      std::filesystem::temp_directory_path() / "diruruzuz-copy-ahead";
  TCopiedCard card =
      CopiedCard(copy, [](fixtures::TMemoryVolume& volume) { volume.StopAnsweringFrom(3000); });
  card.Volume->CopyAhead(1, kCopiedSectors);
  ASSERT_TRUE(Eventually([&] { return card.Volume->ReadHasFailed(); }));
  EXPECT_EQ(card.Volume->SectorsKept(), 2048) << "the first piece only";
  const size_t cardReads = card.Card->Reads.size();
  bool read = true;
  Sectors(*card.Volume, 0, 8, read);
  EXPECT_FALSE(read) << "a copied sector is asked of the card, which stopped answering";
  EXPECT_EQ(card.Card->Reads.size(), cardReads + 1);
  card.Volume->EndCopyAhead();
  EXPECT_EQ(card.Card->Reads.size(), cardReads + 1) << "nothing more copied";
}

}  // namespace
