// A scan of cards that lived a camera's life on FAT32 and exFAT: photos that lie in one run
// come back byte for byte; so do the photos in pieces whose pieces are all still on the card,
// wherever the pieces lie; none written over is joined; the same joins from the whole disk
// as from its partition.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "ScanFixture.h"
#include "scanner/StoredPhoto.h"
#include "tools/fixtures/CameraLife.h"

namespace {

using fixtures::TCameraLife;
using fixtures::TCameraLifeOptions;
using fixtures::TFileSystem;
using fixtures::TLifePhoto;

struct TLifeCard {
  const char* Name;
  TFileSystem System;
  int ClusterBytes;
  unsigned Seed;
  int WholeToday;  // photos in pieces the scan puts together today, of those all on the card
};

std::ostream& operator<<(std::ostream& out, const TLifeCard& card) {
  return out << card.Name;
}

TCameraLifeOptions OptionsFor(const TLifeCard& card) {
  TCameraLifeOptions options;
  options.System = card.System;
  options.ClusterBytes = card.ClusterBytes;
  options.Seed = card.Seed;
  options.CardBytes = 12 << 20;
  return options;
}

// What a scan made of each photo: the find that starts where it starts, and its bytes.
struct TOutcome {
  const TRecoveredFile* Find = nullptr;
  TBuffData Stored;
  bool Whole(const TLifePhoto& photo) const { return Find != nullptr && Stored == photo.Bytes; }
};

class CameraLifeScan : public fixtures::ScanTest, public ::testing::WithParamInterface<TLifeCard> {
 protected:
  void ScanLife() {
    Life = std::make_unique<TCameraLife>(OptionsFor(GetParam()));
    auto volume = std::make_unique<fixtures::TMemoryVolume>(Life->Image().Size(), 512);
    volume->Place(0, Life->Image().Bytes());
    Found = Scan(std::move(volume));
    std::map<int64_t, const TRecoveredFile*> byOffset;
    for (const TRecoveredFile& find : Found) byOffset[find.Offset] = &find;
    for (const TLifePhoto& photo : Life->Photos()) {
      if (!photo.HeadThere) continue;  // the find there is a later photo's
      TOutcome& outcome = Outcomes[photo.Id];
      const auto find = byOffset.find(photo.Pieces.front().Offset);
      if (find == byOffset.end()) continue;
      outcome.Find = find->second;
      outcome.Stored = ReadStoredPhoto(find->second->FileName, Pump);
    }
  }

  // The photos the card still holds whole: every piece where the camera wrote it.
  std::vector<const TLifePhoto*> Intact(bool inPieces) const {
    std::vector<const TLifePhoto*> photos;
    for (const TLifePhoto& photo : Life->Photos())
      if (photo.Intact && (photo.Pieces.size() > 1) == inPieces) photos.push_back(&photo);
    return photos;
  }

  std::unique_ptr<TCameraLife> Life;
  TRecoveredFiles Found;
  std::map<int, TOutcome> Outcomes;
};

// One scan per card, for its cost: the photos in one run, then those in pieces.
TEST_P(CameraLifeScan, PhotosInOneRunComeBackByteForByteAndThoseInPiecesNoFewerThanToday) {
  ScanLife();
  ASSERT_FALSE(Intact(false).empty());
  for (const TLifePhoto* photo : Intact(false)) {
    SCOPED_TRACE(photo->Name);
    const TOutcome& outcome = Outcomes[photo->Id];
    ASSERT_NE(outcome.Find, nullptr);
    EXPECT_TRUE(outcome.Whole(*photo));
    EXPECT_TRUE(outcome.Find->Pieces.empty());
    EXPECT_EQ(outcome.Find->Damage, TFindDamage::None);
  }

  const std::vector<const TLifePhoto*> inPieces = Intact(true);
  ASSERT_FALSE(inPieces.empty());
  int whole = 0;
  for (const TLifePhoto* photo : inPieces) {
    const TOutcome& outcome = Outcomes[photo->Id];
    EXPECT_NE(outcome.Find, nullptr) << photo->Name << ": its first piece starts a find";
    whole += outcome.Whole(*photo);
  }
  std::cout << "[ figures  ] " << GetParam().Name << ": " << whole << " of " << inPieces.size()
            << " photos in pieces, all on the card, come back whole\n";
  EXPECT_GE(whole, GetParam().WholeToday);
}

// The next piece is searched for wherever it lies, inside other finds' spans too, and a
// find that breaks off is not run on into another photo.
TEST_P(CameraLifeScan, EveryPhotoInPiecesComesBackWholeAndNoWrittenOverOneIsJoined) {
  ScanLife();
  using TCheck = std::function<void(const TLifePhoto&, const TOutcome&)>;
  const std::pair<const char*, TCheck> checks[] = {
      {"a photo whose pieces are all on the card comes back byte for byte",
       [](const TLifePhoto& photo, const TOutcome& outcome) {
         if (photo.Intact) {
           EXPECT_TRUE(outcome.Whole(photo));
         }
       }},
      {"a photo written over whose head is there is marked as breaking off, never joined",
       [](const TLifePhoto& photo, const TOutcome& outcome) {
         if (photo.Intact || outcome.Find == nullptr) return;
         EXPECT_EQ(outcome.Find->Damage, TFindDamage::BrokenOff);
         EXPECT_TRUE(outcome.Find->Pieces.empty());
       }},
      {"a find is no longer than the photo that starts it",
       [](const TLifePhoto& photo, const TOutcome& outcome) {
         if (outcome.Find != nullptr) {
           EXPECT_LE(int64_t(outcome.Find->Size), photo.Size);
         }
       }},
  };
  for (const auto& [what, check] : checks) {
    SCOPED_TRACE(what);
    for (const TLifePhoto& photo : Life->Photos()) {
      SCOPED_TRACE(photo.Name);
      check(photo, Outcomes[photo.Id]);
    }
  }
}

// A find as the comparison sees it: counted from where the volume starts.
struct TFindFromVolume {
  int64_t Offset;
  uint32_t Size;
  std::vector<TPiece> Pieces;
  TFindDamage Damage;
  bool operator==(const TFindFromVolume&) const = default;
};

std::vector<TFindFromVolume> FromVolume(const TRecoveredFiles& found, int64_t volumeStart) {
  std::vector<TFindFromVolume> finds;
  for (const TRecoveredFile& find : found) {
    std::vector<TPiece> pieces = find.Pieces;
    for (TPiece& piece : pieces) piece.Offset -= volumeStart;
    finds.push_back({find.Offset - volumeStart, find.Size, pieces, find.Damage});
  }
  return finds;
}

class CameraLifeDisk : public fixtures::ScanTest {};

// As /dev/sdb beside /dev/sdb1: the whole disk, an MBR in front of the partition, gives the
// joins that the partition alone gives, counted from the partition's start.
TEST_F(CameraLifeDisk, TheWholeDiskAndItsPartitionGiveTheSameJoins) {
  TCameraLifeOptions options;
  options.Disk = fixtures::TDiskLayout::Mbr;
  options.CardBytes = 13 << 20;
  options.ClusterBytes = 32768;
  const TCameraLife life(options);
  const std::vector<uint8_t> disk = life.Image().Bytes();
  const fixtures::TVolumeFormat& format = life.Format();

  auto whole = std::make_unique<fixtures::TMemoryVolume>(int64_t(disk.size()), 512);
  whole->Place(0, disk);
  const std::vector<TFindFromVolume> fromDisk =
      FromVolume(Scan(std::move(whole)), format.VolumeStart);
  auto partition = std::make_unique<fixtures::TMemoryVolume>(format.VolumeBytes, 512);
  partition->Place(0, {disk.begin() + format.VolumeStart,
                       disk.begin() + format.VolumeStart + format.VolumeBytes});
  const std::vector<TFindFromVolume> fromPartition = FromVolume(Scan(std::move(partition)), 0);

  ASSERT_TRUE(std::any_of(fromPartition.begin(), fromPartition.end(),
                          [](const TFindFromVolume& find) { return !find.Pieces.empty(); }));
  ASSERT_EQ(fromDisk.size(), fromPartition.size());
  for (size_t at = 0; at < fromDisk.size(); ++at) {
    SCOPED_TRACE(fromPartition[at].Offset);
    EXPECT_TRUE(fromDisk[at] == fromPartition[at]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cards, CameraLifeScan,
    ::testing::Values(TLifeCard{"Fat32On4KiB", TFileSystem::Fat32, 4096, 1, 14},
                      TLifeCard{"ExFatOn32KiB", TFileSystem::ExFat, 32768, 2, 13}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
