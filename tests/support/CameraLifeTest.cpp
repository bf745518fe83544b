// The camera-life card checked against its own record: the volume's layout as the scanner
// reads it, the photos' bytes where the record puts them, the FAT's chains and exFAT's
// bitmap naming the photos still on the file system, and the same card for the same seed.

#include "tools/fixtures/CameraLife.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

#include "scanner/VolumeLayout.h"

namespace fixtures {
namespace {

// Reads a little-endian 32-bit value at byte `at`, which must have three more bytes after it. The
// fourth byte is shifted as uint32_t so that bit 31 cannot overflow an int. Example: bytes 01 02
// 03 80 give 0x80030201.
uint32_t U32(const std::vector<uint8_t>& bytes, int64_t at) {
  const size_t i = size_t(at);
  return uint32_t(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16) | uint32_t(bytes[i + 3]) << 24;
}

// Joins the image's bytes for each piece, in the record's order, so a photo laid in several pieces
// reads back as one run. No pieces give an empty vector.
std::vector<uint8_t> BytesAt(const std::vector<uint8_t>& image,
                             const std::vector<TLaidPiece>& pieces) {
  std::vector<uint8_t> bytes;
  for (const TLaidPiece& piece : pieces)
    bytes.insert(bytes.end(), image.begin() + piece.Offset,
                 image.begin() + piece.Offset + piece.Length);
  return bytes;
}

// A cluster's FAT entry (index from the data area's start), read as a driver would: the
// FAT's place from the boot sector.
uint32_t FatEntry(const std::vector<uint8_t>& image, const TVolumeFormat& format, int64_t index) {
  // Both offsets below are relative to the boot sector at VolumeStart.
  const int64_t boot = format.VolumeStart;
  // exFAT stores the FAT's sector offset as the 32-bit field at byte 80. FAT32 takes the 16-bit
  // reserved-sector count at byte 14, where its FAT begins.
  const int64_t fatSector = format.System == TFileSystem::ExFat
                                ? U32(image, boot + 80)
                                : int64_t(image[size_t(boot + 14)] | image[size_t(boot + 15)] << 8);
  // Sectors are taken as 512 bytes and entries as 4 bytes. Cluster numbers start at 2, so
  // data-area index 5 is entry 7, 28 bytes into the FAT. The raw value is returned with no bits
  // masked.
  return U32(image, boot + fatSector * 512 + (index + 2) * 4);
}

// The clusters the FAT chains from `first` on.
std::vector<int64_t> Chain(const std::vector<uint8_t>& image, const TVolumeFormat& format,
                           int64_t first) {
  std::vector<int64_t> clusters;
  // The walk ends once the next index falls outside [0, ClusterCount). A free entry (0) becomes
  // -2, and end-of-chain values minus 2 land far above the count.
  for (int64_t index = first; index >= 0 && index < format.ClusterCount;) {
    clusters.push_back(index);
    // Holding more clusters than the volume has means the chain revisits a cluster. The walk stops
    // there instead of running forever, and the overlong result then fails the comparison.
    if (clusters.size() > size_t(format.ClusterCount)) break;  // a loop
    index = int64_t(FatEntry(image, format, index)) - 2;
  }
  return clusters;
}

// exFAT: whether the allocation bitmap (in the first data cluster) marks the cluster taken.
bool Taken(const std::vector<uint8_t>& image, const TVolumeFormat& format, int64_t index) {
  // The bitmap starts at the data area's first byte and holds one bit per cluster, lowest bit
  // first. Index 10 is byte 1, bit 2.
  return (image[size_t(format.DataStart + index / 8)] >> (index % 8)) & 1;
}

// Emits one cluster index per ClusterBytes step through each piece, in order. This is only exact
// when pieces start on cluster boundaries, which the first test asserts. With 4096-byte clusters,
// a 4097-byte piece yields two indices.
std::vector<int64_t> ClustersOf(const TVolumeFormat& format, const TLifePhoto& photo) {
  std::vector<int64_t> clusters;
  for (const TLaidPiece& piece : photo.Pieces)
    for (int64_t at = piece.Offset; at < piece.Offset + piece.Length; at += format.ClusterBytes)
      clusters.push_back((at - format.DataStart) / format.ClusterBytes);
  return clusters;
}

// Name is both the test-name suffix given at instantiation and the key of the card cache in
// Life().
struct TLifeCase {
  const char* Name;
  TFileSystem System;
  int ClusterBytes;
};

class CameraLife : public ::testing::TestWithParam<TLifeCase> {
 protected:
  TCameraLifeOptions Options() const {
    TCameraLifeOptions options;
    options.System = GetParam().System;
    options.ClusterBytes = GetParam().ClusterBytes;
    // A 12 MiB card.
    options.CardBytes = 12 << 20;
    return options;
  }

  // One life per card, shared by the tests that only read it.
  const TCameraLife& Life() const {
    // The static map outlives the tests, so each parameter's card is built once. The unique_ptr
    // keeps the returned reference valid as the map grows. Callers get const access only.
    static std::map<std::string, std::unique_ptr<TCameraLife>> lives;
    std::unique_ptr<TCameraLife>& life = lives[GetParam().Name];
    if (!life) life = std::make_unique<TCameraLife>(Options());
    return *life;
  }
};

TEST_P(CameraLife, TheScannerReadsTheClusterGridTheCardWasWrittenOn) {
  const TCameraLife& life = Life();
  const std::vector<uint8_t> image = life.Image().Bytes();
  // Hands the scanner only the image's first 512 bytes, as it would read a boot sector.
  const auto layout = LayoutFromBootSector(image.data(), 512);
  ASSERT_TRUE(layout.has_value());
  EXPECT_EQ(layout->ClusterBytes, GetParam().ClusterBytes);
  EXPECT_EQ(layout->DataStart, life.Format().DataStart);
  for (const TLifePhoto& photo : life.Photos())
    for (const TLaidPiece& piece : photo.Pieces)
      ASSERT_EQ((piece.Offset - layout->DataStart) % layout->ClusterBytes, 0) << photo.Name;
}

TEST_P(CameraLife, EveryPhotoWhosePiecesAreAllThereHasItsBytesWhereTheRecordSays) {
  const TCameraLife& life = Life();
  const std::vector<uint8_t> image = life.Image().Bytes();
  for (const TLifePhoto& photo : life.Photos()) {
    SCOPED_TRACE(photo.Name);
    int64_t laid = 0;
    for (const TLaidPiece& piece : photo.Pieces) laid += piece.Length;
    EXPECT_EQ(laid, photo.Size);
    EXPECT_EQ(LifeChecksum(photo.Bytes), photo.Checksum);
    // Intact must hold exactly when no later photo is recorded as writing over this one.
    EXPECT_EQ(photo.Intact, photo.OverwrittenBy.empty());
    if (!photo.HeadThere) {
      EXPECT_FALSE(photo.Intact);
    }
    if (photo.Intact) {
      // Only intact photos are compared with the image; a photo written over holds other bytes in
      // its shared clusters.
      EXPECT_EQ(BytesAt(image, photo.Pieces), photo.Bytes);
    }
    // A live photo's clusters are never taken by a later one.
    if (!photo.Deleted) {
      EXPECT_TRUE(photo.Intact);
    }
  }
}

TEST_P(CameraLife, APhotoWrittenOverSharesAClusterWithEachPhotoNamedAsWritingOverIt) {
  const TCameraLife& life = Life();
  for (const TLifePhoto& photo : life.Photos()) {
    SCOPED_TRACE(photo.Name);
    const std::vector<int64_t> own = ClustersOf(life.Format(), photo);
    const std::set<int64_t> clusters(own.begin(), own.end());
    // OverwrittenBy holds indices into Photos(), not Ids; the test checks separately that the
    // overwriter's Id is larger.
    for (const int later : photo.OverwrittenBy) {
      const TLifePhoto& over = life.Photos()[size_t(later)];
      EXPECT_TRUE(photo.Deleted);
      EXPECT_GT(over.Id, photo.Id);
      const std::vector<int64_t> taken = ClustersOf(life.Format(), over);
      // At least one cluster of the later photo must lie among this photo's clusters.
      EXPECT_TRUE(std::any_of(taken.begin(), taken.end(), [&](int64_t cluster) {
        return clusters.count(cluster) > 0;
      })) << over.Name;
    }
  }
}

TEST_P(CameraLife, TheFatChainsThePhotosStillOnTheFileSystemAndFreesTheDeletedOnes) {
  const TCameraLife& life = Life();
  const std::vector<uint8_t> image = life.Image().Bytes();
  const TVolumeFormat& format = life.Format();
  const bool exfat = format.System == TFileSystem::ExFat;
  std::set<int64_t> live;
  for (const TLifePhoto& photo : life.Photos()) {
    // Only photos still on the file system need a chain; deleted ones are checked below as free.
    if (photo.Deleted) continue;
    SCOPED_TRACE(photo.Name);
    const std::vector<int64_t> clusters = ClustersOf(format, photo);
    // The FAT chain from the first cluster must list exactly the photo's clusters in piece order.
    // The FAT's links therefore join the pieces in the same order the record gives.
    EXPECT_EQ(Chain(image, format, clusters.front()), clusters);
    for (const int64_t cluster : clusters) {
      live.insert(cluster);
      if (exfat) {
        EXPECT_TRUE(Taken(image, format, cluster));
      }
    }
  }
  // The first SystemClusters clusters are not required to be free; every other cluster outside a
  // live photo must be.
  for (int64_t cluster = format.SystemClusters; cluster < format.ClusterCount; ++cluster) {
    if (live.count(cluster) > 0) continue;
    // A zero entry marks the cluster free in the FAT, so a deleted photo leaves no chain behind.
    EXPECT_EQ(FatEntry(image, format, cluster), 0u) << cluster;
    if (exfat) {
      EXPECT_FALSE(Taken(image, format, cluster)) << cluster;
    }
  }
}

TEST_P(CameraLife, ItsLifeLeavesPhotosInPiecesWholeAndWrittenOverAndIsTheSameForTheSameSeed) {
  const TCameraLife& life = Life();
  int deletedInPiecesIntact = 0, writtenOver = 0, liveInPieces = 0;
  for (const TLifePhoto& photo : life.Photos()) {
    const bool inPieces = photo.Pieces.size() > 1;
    // Each bool adds 0 or 1 to its count.
    deletedInPiecesIntact += photo.Deleted && inPieces && photo.Intact;
    writtenOver += !photo.Intact;
    liveInPieces += !photo.Deleted && inPieces;
  }
  EXPECT_GT(deletedInPiecesIntact, 0);
  EXPECT_GT(writtenOver, 0);
  EXPECT_GT(liveInPieces, 0);

  // A second card built from the same options must match photo by photo in checksum and piece
  // count.
  const TCameraLife again(Options());
  ASSERT_EQ(again.Photos().size(), life.Photos().size());
  for (size_t at = 0; at < life.Photos().size(); ++at) {
    EXPECT_EQ(again.Photos()[at].Checksum, life.Photos()[at].Checksum);
    EXPECT_EQ(again.Photos()[at].Pieces.size(), life.Photos()[at].Pieces.size());
  }
  TCameraLifeOptions other = Options();
  // This seed is expected to differ from the one Options() leaves in place, so the first photo's
  // bytes must change.
  other.Seed = 2;
  EXPECT_NE(TCameraLife(other).Photos().front().Checksum, life.Photos().front().Checksum);
}

// Two cards: FAT32 with 4 KiB clusters and exFAT with 32 KiB clusters, each test name ending in
// the case's Name.
INSTANTIATE_TEST_SUITE_P(Cards, CameraLife,
                         ::testing::Values(TLifeCase{"Fat32On4KiB", TFileSystem::Fat32, 4096},
                                           TLifeCase{"ExFatOn32KiB", TFileSystem::ExFat, 32768}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace fixtures
