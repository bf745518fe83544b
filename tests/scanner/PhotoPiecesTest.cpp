// Photos that a camera wrote in two or three pieces into the holes of a FAT32 card, put
// together again by their content, byte for byte; everything else on the card unchanged.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <ostream>
#include <tuple>

#include "ScanFixture.h"
#include "scanner/CardReader.h"
#include "scanner/StoredPhoto.h"
#include "support/WatchedVolume.h"
#include "tests/scanner/PicturePhotos.h"
#include "tools/fixtures/CameraCard.h"
#include "tools/fixtures/JpegFactory.h"

namespace {

using fixtures::ScanTest;
using fixtures::TCameraCard;
using fixtures::TCardPhoto;
using picturephotos::RestartsFrom;

std::unique_ptr<fixtures::TMemoryVolume> VolumeOf(const fixtures::TVolumeImageBuilder& image) {
  auto volume = std::make_unique<fixtures::TMemoryVolume>(image.Size(), image.SectorSize());
  volume->Place(0, image.Bytes());
  return volume;
}

// The card's bytes of a find kept as one run.
std::vector<uint8_t> CardBytes(const TCameraCard& card, const TRecoveredFile& find) {
  const std::vector<uint8_t> image = card.Image().Bytes();
  return {image.begin() + find.Offset, image.begin() + find.Offset + find.Size};
}

class PhotoPieces : public ScanTest {
 protected:
  TRecoveredFiles ScanCard(const TCameraCard& card, bool reassemble = true) {
    return ScanImage(card.Image(), reassemble);
  }

  TRecoveredFiles ScanImage(const fixtures::TVolumeImageBuilder& image, bool reassemble = true) {
    TScanSettings settings = Settings(VolumeOf(image));
    settings.ReassemblePieces = reassemble;
    TScanHardDisk scanner("E:\\", Bar, List, Pump, std::move(settings));
    TRecoveredFiles found;
    scanner.Scan(found);
    BytesDecoded = scanner.GetBytesDecoded();
    return found;
  }

  // The finds by their first byte's offset.
  static std::map<int64_t, const TRecoveredFile*> ByOffset(const TRecoveredFiles& found) {
    std::map<int64_t, const TRecoveredFile*> finds;
    for (const TRecoveredFile& find : found) finds[find.Offset] = &find;
    return finds;
  }

  // The photo laid as `laid` came back byte for byte from `pieces` pieces, unmarked.
  void ExpectBackWhole(const TRecoveredFiles& found, const TCardPhoto& laid, size_t pieces) {
    const auto finds = ByOffset(found);
    ASSERT_EQ(finds.count(laid.Pieces.front().Offset), 1u);
    const TRecoveredFile& kept = *finds.at(laid.Pieces.front().Offset);
    EXPECT_EQ(kept.Pieces.size(), pieces);
    EXPECT_EQ(kept.Damage, TFindDamage::None);
    EXPECT_EQ(ReadStoredPhoto(kept.FileName, Pump), laid.Bytes);
  }

  int64_t BytesDecoded = 0;
};

class PhotoPiecesOnClusters : public PhotoPieces, public ::testing::WithParamInterface<int> {};

TEST_P(PhotoPiecesOnClusters, EachLayoutComesBackByteForByteAndABrokenOneStaysAsItLies) {
  const TCameraCard card = fixtures::MakeFragmentedCard(GetParam());
  const TRecoveredFiles found = ScanCard(card);

  ASSERT_EQ(found.size(), card.Photos().size()) << "no piece starts a find of its own";
  const auto finds = ByOffset(found);
  for (const TCardPhoto& photo : card.Photos()) {
    SCOPED_TRACE(photo.Name);
    const auto find = finds.find(photo.Pieces.front().Offset);
    ASSERT_NE(find, finds.end());
    const TRecoveredFile& kept = *find->second;
    const TBuffData stored = ReadStoredPhoto(kept.FileName, Pump);
    if (photo.Complete) {
      EXPECT_EQ(stored, photo.Bytes);
      EXPECT_EQ(kept.Damage, TFindDamage::None);
      EXPECT_EQ(kept.Size, photo.Bytes.size());
      ASSERT_EQ(kept.Pieces.size(), photo.Pieces.size() > 1 ? photo.Pieces.size() : 0);
      for (size_t piece = 0; piece < kept.Pieces.size(); ++piece) {
        EXPECT_EQ(kept.Pieces[piece].Offset, photo.Pieces[piece].Offset);
        EXPECT_EQ(kept.Pieces[piece].Length, photo.Pieces[piece].Length);
      }
    } else {
      // Never "repaired" with a wrong piece: the walk's bytes, marked.
      EXPECT_TRUE(kept.Pieces.empty());
      EXPECT_EQ(kept.Damage, TFindDamage::BrokenOff);
      EXPECT_EQ(stored, CardBytes(card, kept));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Clusters, PhotoPiecesOnClusters, ::testing::Values(4096, 32768));

TEST_F(PhotoPieces, TheRowsSayHowManyPiecesAPhotoWasPutTogetherFrom) {
  const TCameraCard card = fixtures::MakeFragmentedCard(4096);
  ScanCard(card);
  std::map<std::string, int> texts;
  for (const TRecoveredFile& find : List.Finds) ++texts[PiecesText(find.Pieces)];
  std::map<size_t, int> laid;
  for (const TCardPhoto& photo : card.Photos()) laid[photo.Pieces.size()] += photo.Complete ? 1 : 0;
  ASSERT_GT(laid[2], 0);
  ASSERT_GT(laid[3], 0);
  EXPECT_EQ(texts["put together from 2 pieces"], laid[2]);
  EXPECT_EQ(texts["put together from 3 pieces"], laid[3]);
  // The list's own columns keep their fixed texts and the whole photo's size.
  for (size_t row = 0; row < List.Rows.size(); ++row) {
    EXPECT_EQ(List.Rows[row].FoundIn, "RAW");
    EXPECT_EQ(List.Rows[row].FileSize, std::to_string(List.Finds[row].Size));
  }
}

TEST_F(PhotoPieces, TurnedOffEveryFindIsTheWalksOwnAndContiguousPhotosAreAlikeEitherWay) {
  const TCameraCard card = fixtures::MakeFragmentedCard(4096);
  const TRecoveredFiles off = ScanCard(card, false);
  for (const TRecoveredFile& find : off) {
    EXPECT_TRUE(find.Pieces.empty());
    EXPECT_EQ(find.Damage, TFindDamage::None);
    EXPECT_EQ(ReadStoredPhoto(find.FileName, Pump), CardBytes(card, find));
  }
  EXPECT_EQ(BytesDecoded, 0);

  const TRecoveredFiles on = ScanCard(card, true);
  const auto onFinds = ByOffset(on);
  for (const TCardPhoto& photo : card.Photos()) {
    if (photo.Pieces.size() != 1) continue;
    SCOPED_TRACE(photo.Name);
    const TRecoveredFile* kept = onFinds.at(photo.Pieces.front().Offset);
    EXPECT_EQ(kept->Size, photo.Bytes.size());
    EXPECT_TRUE(kept->Pieces.empty());
    EXPECT_EQ(kept->Damage, TFindDamage::None);
  }
}

// The first piece of a photo without restart markers followed by the rest of another one,
// and its own rest gone: nothing in the data shows the break, the picture does. The find
// is the walk's bytes, marked as breaking off, never put together with a wrong piece.
TEST_F(PhotoPieces, ABreakOnlyThePictureShowsWithoutItsRestIsMarkedAndKeptAsItLies) {
  TCameraCard card(8 << 20, 4096);
  const std::vector<uint8_t> old =
      fixtures::MakeJpeg({fixtures::TJpegKind::Jfif, 640, 480, 12, 90});
  const std::vector<uint8_t> photo =
      fixtures::MakeJpeg({fixtures::TJpegKind::Jfif, 640, 480, 11, 90});
  card.PlaceRemains(21, old);
  const TCardPhoto& laid = card.Lay("first-piece-only", photo, {{20, 3}, {400, 0}});
  card.Fill({400, card.ClustersFor(photo.size())}, fixtures::TFillPattern::Zeros);
  const int64_t start = laid.Pieces.front().Offset;

  const TRecoveredFiles found = ScanCard(card);
  const auto finds = ByOffset(found);
  ASSERT_EQ(finds.count(start), 1u);
  const TRecoveredFile& kept = *finds.at(start);
  EXPECT_EQ(kept.Damage, TFindDamage::BrokenOff);
  EXPECT_TRUE(kept.Pieces.empty());
  EXPECT_EQ(ReadStoredPhoto(kept.FileName, Pump), CardBytes(card, kept));
  EXPECT_EQ(kept.Offset + kept.Size, card.ClusterOffset(21) + int64_t(old.size()))
      << "ends at the old photo's end";
}

// Restart markers vouch for a photo's data only when they go on to its end: a first piece
// with them, followed by the rest of a photo without them, is decoded like one without,
// and put together with its own rest.
TEST_F(PhotoPieces, RestartMarkersThatStopShortOfTheEndVouchForNothing) {
  TCameraCard card(8 << 20, 4096);
  const std::vector<uint8_t> old =
      fixtures::MakeJpeg({fixtures::TJpegKind::Jfif, 640, 480, 12, 90});
  const std::vector<uint8_t> photo =
      fixtures::MakeJpeg({fixtures::TJpegKind::RestartMarkers, 640, 480, 11, 90});
  card.PlaceRemains(21, old);
  const int64_t secondPiece = 21 + card.ClustersFor(old.size());
  card.Lay("restarts-then-none", photo, {{20, 3}, {secondPiece, 0}});

  const TRecoveredFiles found = ScanCard(card);
  const auto finds = ByOffset(found);
  ASSERT_EQ(finds.count(card.ClusterOffset(20)), 1u);
  const TRecoveredFile& kept = *finds.at(card.ClusterOffset(20));
  EXPECT_EQ(kept.Pieces.size(), 2u);
  EXPECT_EQ(kept.Damage, TFindDamage::None);
  EXPECT_EQ(ReadStoredPhoto(kept.FileName, Pump), photo);
}

// The byte after the first restart marker numbered `number` at or after `from`.
size_t AfterRestartNumbered(const std::vector<uint8_t>& photo, size_t from, int number) {
  for (const auto& [at, n] : RestartsFrom(photo, from)) {
    if (n == number) return at + 2;
  }
  return photo.size();
}

// A photo with a restart marker after every MCU, and another whose markers may carry its
// sequence on.
struct TCarryingOn {
  const std::vector<uint8_t> Photo =
      fixtures::MakeJpeg({fixtures::TJpegKind::RestartMarkers, 640, 480, 11, 90});
  const std::vector<uint8_t> Other =
      fixtures::MakeJpeg({fixtures::TJpegKind::RestartMarkers, 800, 600, 12, 90});

  // The byte of Other, a quarter into it or later, from which its markers carry on the
  // sequence of the Photo's first `bytes`.
  size_t From(size_t bytes) const {
    const int last = RestartsFrom({Photo.begin(), Photo.begin() + ptrdiff_t(bytes)}, 0).back().second;
    return AfterRestartNumbered(Other, Other.size() / 4, last);
  }
};

// Another photo's data whose restart markers happen to carry on the sequence of the first
// piece's: the cheap look follows it for clusters past the break, until the sequence breaks
// further on. The picture shows where the first piece ends, and the rest is found from there.
TEST_F(PhotoPieces, AnotherPhotosRestartMarkersCarryingOnTheSequenceHideNotTheBreak) {
  TCameraCard card(8 << 20, 4096);
  const TCarryingOn photos;
  const std::vector<uint8_t>& other = photos.Other;
  constexpr int64_t kFirstClusters = 3, kCarriedClusters = 5;
  const TCardPhoto& laid = card.Lay("photo", photos.Photo, {{20, kFirstClusters}, {300, 0}});
  // The next marker after the first piece's last is the next in the sequence, for as many
  // clusters as the look tries breaks back from where it breaks, and more.
  const size_t from = photos.From(size_t(kFirstClusters * card.ClusterBytes()));
  const size_t carriedEnd = from + size_t(kCarriedClusters * card.ClusterBytes());
  card.PlaceRemains(20 + kFirstClusters,
                    {other.begin() + ptrdiff_t(from), other.begin() + ptrdiff_t(carriedEnd)});
  // Then the sequence breaks: the other photo's data from a marker out of turn to its end.
  const int lastCarried =
      RestartsFrom({other.begin(), other.begin() + ptrdiff_t(carriedEnd)}, from).back().second;
  const size_t outOfTurn = AfterRestartNumbered(other, carriedEnd, (lastCarried + 1) % 8);
  card.PlaceRemains(20 + kFirstClusters + kCarriedClusters,
                    {other.begin() + ptrdiff_t(outOfTurn), other.end()});

  ExpectBackWhole(ScanCard(card), laid, 2);
}

// The same, with the other photo's data carrying the sequence on to its own end marker: the
// markers vouch for every byte, yet they are too many for the photo's own blocks.
TEST_F(PhotoPieces, RestartMarkersCarryingOnToAnotherPhotosEndVouchNotForItsData) {
  TCameraCard card(8 << 20, 4096);
  const TCarryingOn photos;
  constexpr int64_t kFirstClusters = 3;
  const TCardPhoto& laid = card.Lay("photo", photos.Photo, {{20, kFirstClusters}, {300, 0}});
  const size_t from = photos.From(size_t(kFirstClusters * card.ClusterBytes()));
  card.PlaceRemains(20 + kFirstClusters,
                    {photos.Other.begin() + ptrdiff_t(from), photos.Other.end()});

  ExpectBackWhole(ScanCard(card), laid, 2);
}

// A progressive photo's first piece, then another photo's coded data, which the cheap look
// follows on as the scan's: the decoder meets its first fault right after the break, and the
// rest is found from there.
TEST_F(PhotoPieces, AProgressivePhotoFollowedByAnotherPhotosDataBreaksWhereItsDecodeFaults) {
  TCameraCard card(8 << 20, 4096);
  const std::vector<uint8_t> photo =
      fixtures::MakeJpeg({fixtures::TJpegKind::Progressive, 640, 480, 11, 90});
  const std::vector<uint8_t> other =
      fixtures::MakeJpeg({fixtures::TJpegKind::Jfif, 800, 600, 12, 90});
  constexpr int64_t kFirstClusters = 2;
  const TCardPhoto& laid = card.Lay("photo", photo, {{20, kFirstClusters}, {300, 0}});
  card.PlaceRemains(20 + kFirstClusters,
                    {other.begin() + ptrdiff_t(other.size() / 3), other.end()});

  ExpectBackWhole(ScanCard(card), laid, 2);
}

// A card of nothing but photo headers followed by noise: every find breaks off, and every
// search runs through noise; the work per find stays within its bound.
TEST_F(PhotoPieces, ACardOfUnrelatedDataIsSearchedWithinTheBound) {
  fixtures::TVolumeImageBuilder image(24 << 20, 512);
  image.Fill(0, image.Size(), fixtures::TFillPattern::Noise, 9);
  const std::vector<uint8_t> photo = fixtures::MakeJpeg({fixtures::TJpegKind::Jfif, 320, 240, 2, 90});
  const std::vector<uint8_t> head(photo.begin(), photo.begin() + photo.size() / 3);
  int64_t finds = 0;
  for (int64_t sector = 64; sector * 512 < image.Size(); sector += 4096, ++finds) {
    image.PlaceAtSector(sector, head);
  }
  const TRecoveredFiles found = ScanImage(image);
  ASSERT_EQ(static_cast<int64_t>(found.size()), finds);
  for (const TRecoveredFile& find : found) EXPECT_EQ(find.Damage, TFindDamage::BrokenOff);
  EXPECT_LE(BytesDecoded, finds * TFragmentJoin::kDecodeBudget);
}

TEST_F(PhotoPieces, APhotoPutTogetherIsReadAgainFromTheCardPieceByPiece) {
  const TCameraCard card = fixtures::MakeFragmentedCard(4096);
  const TRecoveredFiles found = ScanCard(card);
  const TCardPhoto& photo = card.Photos()[1];
  ASSERT_EQ(photo.Name, "two-pieces-photo-gap");
  const TRecoveredFile* find = ByOffset(found).at(photo.Pieces.front().Offset);
  ASSERT_EQ(find->Pieces.size(), 2u);

  const std::vector<uint8_t> image = card.Image().Bytes();
  const TCardReader reader("memory-card", [&image] {
    auto volume = std::make_unique<fixtures::TMemoryVolume>(static_cast<int64_t>(image.size()), 512);
    volume->Place(0, image);
    return volume;
  });
  TBuffData read;
  ASSERT_TRUE(reader.ReadFind(*find, read));
  EXPECT_EQ(read, photo.Bytes);
}

// Everything the scan tells of a find, for comparing two scans of one card.
struct TFindFacts {
  int64_t Offset;
  uint32_t Size;
  std::vector<TPiece> Pieces;
  TFindDamage Damage;
  TBuffData Stored;
  bool operator==(const TFindFacts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TFindFacts& find) {
  return out << "{" << find.Offset << ", " << find.Size << ", " << find.Pieces.size()
             << " pieces, " << DamageText(find.Damage) << "}";
}

// Finds, joins and marks depend on the card's bytes alone: the card read at 10 MB/s, its
// next window read ahead while the photos of the first are checked, gives what it gives
// read from memory. Hundreds of photos that nothing in their data vouches for come first,
// then a photo in two pieces whose break only its picture shows: it is put together at
// either speed.
TEST_F(PhotoPieces, TheSameCardGivesTheSameFindsJoinsAndMarksAtAnySpeed) {
  constexpr int kCluster = 4096;
  TCameraCard card(24 << 20, kCluster);
  int64_t next = 4;
  const std::vector<uint8_t> whole =
      fixtures::MakeJpeg({fixtures::TJpegKind::Jfif, 320, 240, 3, 90});
  for (; card.ClusterOffset(next) < (6 << 20); next += card.ClustersFor(whole.size()) + 1) {
    card.Lay("whole", whole, {{next, 0}});
  }
  const std::vector<uint8_t> old =
      fixtures::MakeJpeg({fixtures::TJpegKind::Jfif, 640, 480, 12, 90});
  const std::vector<uint8_t> split =
      fixtures::MakeJpeg({fixtures::TJpegKind::RestartMarkers, 640, 480, 11, 90});
  card.PlaceRemains(next + 1, old);
  const TCardPhoto& laid =
      card.Lay("hidden-break", split, {{next, 3}, {next + 1 + card.ClustersFor(old.size()), 0}});
  const int64_t splitAt = laid.Pieces.front().Offset;

  const auto factsOf = [this](const TRecoveredFiles& found) {
    std::vector<TFindFacts> facts;
    for (const TRecoveredFile& find : found) {
      facts.push_back({find.Offset, find.Size, find.Pieces, find.Damage,
                       ReadStoredPhoto(find.FileName, Pump)});
    }
    return facts;
  };
  const std::vector<TFindFacts> fast = factsOf(ScanCard(card));
  TScanSettings settings =
      Settings(std::make_unique<fixtures::TWatchedVolume>(VolumeOf(card.Image()), 10e6));
  TScanHardDisk scanner("E:\\", Bar, List, Pump, std::move(settings));
  TRecoveredFiles found;
  scanner.Scan(found);
  const std::vector<TFindFacts> slow = factsOf(found);

  EXPECT_EQ(fast, slow);
  const auto joined = std::find_if(fast.begin(), fast.end(),
                                   [&](const TFindFacts& find) { return find.Offset == splitAt; });
  ASSERT_NE(joined, fast.end());
  EXPECT_EQ(joined->Stored, split) << "put together at full speed too";
}

// The first piece of a photo whose rest is gone, followed by another photo: the find ends
// where the other photo begins, marked, whether or not restart markers show the break; the
// other photo is a find of its own, whole.
TEST_F(PhotoPieces, ABrokenFindEndsWhereTheNextPhotoBegins) {
  for (const auto kind : {fixtures::TJpegKind::Jfif, fixtures::TJpegKind::RestartMarkers}) {
    SCOPED_TRACE(fixtures::JpegKindName(kind));
    TCameraCard card(8 << 20, 4096);
    const std::vector<uint8_t> broken = fixtures::CameraPhoto(kind, 21, 4096, 8);
    const std::vector<uint8_t> next = fixtures::CameraPhoto(kind, 22, 4096, 6);
    const std::vector<uint8_t> head(broken.begin(), broken.begin() + 3 * 4096);
    card.PlaceRemains(20, head);
    card.Lay("next", next, {{23, 0}});

    const TRecoveredFiles found = ScanCard(card);
    const auto finds = ByOffset(found);
    ASSERT_EQ(finds.size(), 2u);
    const TRecoveredFile& first = *finds.at(card.ClusterOffset(20));
    EXPECT_EQ(first.Damage, TFindDamage::BrokenOff);
    EXPECT_EQ(ReadStoredPhoto(first.FileName, Pump), head);
    const TRecoveredFile& second = *finds.at(card.ClusterOffset(23));
    EXPECT_EQ(second.Damage, TFindDamage::None);
    EXPECT_EQ(ReadStoredPhoto(second.FileName, Pump), next);
  }
}

// An old photo whose tail a later photo's second piece took over: the later photo gets its
// piece back, and the old find ends where that piece begins, marked.
TEST_F(PhotoPieces, AnOldPhotoWhoseTailWasTakenOverEndsWhereTheLaterPhotoGoesOn) {
  TCameraCard card(8 << 20, 4096);
  const std::vector<uint8_t> old = fixtures::CameraPhoto(fixtures::TJpegKind::Jfif, 31, 4096, 12);
  const std::vector<uint8_t> later = fixtures::CameraPhoto(fixtures::TJpegKind::Jfif, 32, 4096, 8);
  card.PlaceRemains(100, old);
  const TCardPhoto& laid = card.Lay("later", later, {{20, 3}, {106, 0}});

  const TRecoveredFiles found = ScanCard(card);
  const auto finds = ByOffset(found);
  ASSERT_EQ(finds.size(), 2u);
  const TRecoveredFile& joined = *finds.at(card.ClusterOffset(20));
  EXPECT_EQ(ReadStoredPhoto(joined.FileName, Pump), later);
  ASSERT_EQ(joined.Pieces.size(), 2u);
  EXPECT_EQ(joined.Pieces[1].Offset, laid.Pieces[1].Offset);
  const TRecoveredFile& overwritten = *finds.at(card.ClusterOffset(100));
  EXPECT_EQ(overwritten.Damage, TFindDamage::BrokenOff);
  EXPECT_EQ(ReadStoredPhoto(overwritten.FileName, Pump),
            std::vector<uint8_t>(old.begin(), old.begin() + 6 * 4096));
  const auto row = std::find_if(List.Finds.begin(), List.Finds.end(), [&](const TRecoveredFile& find) {
    return find.Offset == card.ClusterOffset(100);
  });
  ASSERT_NE(row, List.Finds.end());
  EXPECT_EQ(row->Damage, TFindDamage::BrokenOff) << "the row says so as it is listed";
}

}  // namespace

// A camera goes on in the next free clusters, wherever they lie: far on, past other photos,
// or, once it began again from the card's start, before the first piece. Both come back
// whole once the card was read, and their rows show them put together. Meanwhile the bar
// is told how far that search stands, photo by photo.
TEST_F(PhotoPieces, TheNextPieceFarOnOrBeforeTheFirstIsFoundAndItsRowShowsTheJoin) {
  constexpr int kCluster = 32768;
  TCameraCard card(80 << 20, kCluster);
  const int64_t farOn = (66 << 20) / kCluster;  // clusters between the pieces: over 64 MiB
  const std::vector<uint8_t> far = fixtures::CameraPhoto(fixtures::TJpegKind::Jfif, 41, kCluster, 4);
  const std::vector<uint8_t> before =
      fixtures::CameraPhoto(fixtures::TJpegKind::ExifWithThumbnail, 42, kCluster, 4);
  const std::vector<uint8_t> between = fixtures::CameraPhoto(fixtures::TJpegKind::Jfif, 43, kCluster, 3);
  card.Lay("far", far, {{10, 2}, {10 + farOn, 0}});
  card.Lay("between", between, {{200, 0}});
  card.Lay("before", before, {{600, 2}, {40, 0}});
  card.Lay("after", between, {{610, 0}});  // ends the walk from the head before it

  const TRecoveredFiles found = ScanCard(card);
  const auto finds = ByOffset(found);
  for (const auto& [name, bytes, first] : {std::tuple{"far", far, int64_t{10}},
                                           std::tuple{"before", before, int64_t{600}}}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(finds.count(card.ClusterOffset(first)), 1u);
    const TRecoveredFile& find = *finds.at(card.ClusterOffset(first));
    EXPECT_EQ(ReadStoredPhoto(find.FileName, Pump), bytes);
    EXPECT_EQ(find.Pieces.size(), 2u);
    EXPECT_EQ(find.Damage, TFindDamage::None);
    const size_t row = size_t(&find - found.data());
    ASSERT_LT(row, List.Finds.size());
    EXPECT_EQ(PiecesText(List.Finds[row].Pieces), "put together from 2 pieces");
    EXPECT_EQ(List.Rows[row].FileSize, std::to_string(bytes.size()));
  }
  EXPECT_EQ(ReadStoredPhoto(finds.at(card.ClusterOffset(200))->FileName, Pump), between);

  // Two rounds over the two photos; both are put together in the first.
  const auto searching = std::find(Bar.Calls.begin(), Bar.Calls.end(), "pieces 0 of 4");
  ASSERT_NE(searching, Bar.Calls.end());
  EXPECT_EQ(std::vector<std::string>(searching, Bar.Calls.end()),
            (std::vector<std::string>{"pieces 0 of 4", "pieces 1 of 4", "pieces 1 of 1",
                                      "position " + std::to_string(Bar.Maximum)}));
}

// A photo whose coded data ends right at a cluster's end, its end marker alone in a cluster
// far on: its first piece holds every block, and only a piece that begins with the end
// marker may follow it. It comes back whole.
TEST_F(PhotoPieces, AnEndMarkerAloneInAClusterFarOnIsFoundAfterAPieceWithEveryBlock) {
  constexpr int kCluster = 32768;
  TCameraCard card(48 << 20, kCluster);
  std::vector<uint8_t> photo = fixtures::CameraPhoto(fixtures::TJpegKind::Jfif, 44, kCluster, 3);
  // A comment after the start marker makes the data end at a cluster's end.
  size_t pad = (kCluster - (photo.size() - 2) % kCluster) % kCluster;
  if (pad < 4) pad += kCluster;
  std::vector<uint8_t> comment{0xFF, 0xFE, uint8_t((pad - 2) >> 8), uint8_t((pad - 2) & 0xFF)};
  comment.resize(pad, 0x20);
  photo.insert(photo.begin() + 2, comment.begin(), comment.end());
  ASSERT_EQ((photo.size() - 2) % kCluster, 0u);
  const int64_t dataClusters = int64_t(photo.size() - 2) / kCluster;
  const std::vector<uint8_t> between = fixtures::CameraPhoto(fixtures::TJpegKind::Jfif, 45, kCluster, 3);
  card.Lay("photo", photo, {{10, dataClusters}, {900, 0}});
  card.Lay("between", between, {{200, 0}});

  const TRecoveredFiles found = ScanCard(card);
  const auto finds = ByOffset(found);
  ASSERT_EQ(finds.count(card.ClusterOffset(10)), 1u);
  const TRecoveredFile& find = *finds.at(card.ClusterOffset(10));
  EXPECT_EQ(ReadStoredPhoto(find.FileName, Pump), photo);
  EXPECT_EQ(find.Pieces.size(), 2u);
  EXPECT_EQ(find.Damage, TFindDamage::None);
}

// The search for an appended image's rest, which may read the whole card, moves the bar
// through the second of two shares, step by step, and fills it.
void ExpectTheBarMovesThroughTheRestsShare(const std::vector<std::string>& calls) {
  std::vector<long> steps;
  for (const std::string& call : calls) {
    long done = 0, total = 0;
    if (std::sscanf(call.c_str(), "pieces %ld of %ld", &done, &total) == 2 && total == 2000)
      steps.push_back(done);
  }
  ASSERT_GT(steps.size(), 100u);
  EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
  EXPECT_GT(steps.front(), 999);
  EXPECT_EQ(steps.back(), 2000);
}

// A multi-picture photo whose file breaks inside the image appended after its primary image:
// the primary image ends in a piece (the first or a later one), the appended image begins
// there and goes on in a piece far on. The photo comes back byte for byte with it.
TEST_F(PhotoPieces, AnAppendedImageThatGoesOnInAPieceFarOnComesBackWithItsPhoto) {
  constexpr int kCluster = 4096;
  const std::vector<uint8_t> photo =
      fixtures::CameraPhoto(fixtures::TJpegKind::MultiPicture, 46, kCluster, 12);
  const std::vector<uint8_t> primaryEnd{0xFF, 0xD9, 0xFF, 0xD8};
  const auto at = std::search(photo.begin() + 2, photo.end(), primaryEnd.begin(), primaryEnd.end());
  ASSERT_NE(at, photo.end());
  const int64_t imageStart = (at - photo.begin()) + 2;
  const int64_t breakCluster = imageStart / kCluster + 1;  // the first boundary inside the image
  ASSERT_GT(int64_t(photo.size()), breakCluster * kCluster + 2) << "the image goes on after it";
  const std::vector<uint8_t> between =
      fixtures::CameraPhoto(fixtures::TJpegKind::Jfif, 47, kCluster, 8);
  const std::vector<std::pair<const char*, std::vector<fixtures::TClusterRun>>> layouts = {
      {"primary in two pieces", {{10, 2}, {60, breakCluster - 2}, {3000, 0}}},
      {"primary in one run", {{10, breakCluster}, {3000, 0}}},
  };
  for (const auto& [name, runs] : layouts) {
    SCOPED_TRACE(name);
    TCameraCard card(16 << 20, kCluster);
    card.Lay("photo", photo, runs);
    card.Lay("between", between, {{100, 0}});
    Bar.Calls.clear();
    const TRecoveredFiles found = ScanCard(card);
    ExpectBackWhole(found, card.Photos().front(), runs.size());
    EXPECT_EQ(ReadStoredPhoto(ByOffset(found).at(card.ClusterOffset(100))->FileName, Pump),
              between);
    ExpectTheBarMovesThroughTheRestsShare(Bar.Calls);
  }
  // Once the piece far on was written over, nothing is joined to the primary image: it is
  // kept as it lies, without the image that began after it.
  TCameraCard card(16 << 20, kCluster);
  card.Lay("photo", photo, layouts.front().second);
  card.Fill({3000, 4}, fixtures::TFillPattern::Noise);
  const TRecoveredFiles found = ScanCard(card);
  const TRecoveredFile& kept = *ByOffset(found).at(card.ClusterOffset(10));
  EXPECT_EQ(kept.Pieces.size(), 2u);
  EXPECT_EQ(kept.Size, imageStart);
  EXPECT_EQ(ReadStoredPhoto(kept.FileName, Pump),
            std::vector<uint8_t>(photo.begin(), photo.begin() + imageStart));
}

// The search for pieces far from their breaks moves the disk buffer's window back and forth
// over a card larger than it. With a copy of the card kept, each of the card's sectors is read
// from the card once, and the finds, joins and marks are those of a scan without the copy.
TEST_F(PhotoPieces, WithACopyKeptTheCardIsReadOnceForTheSameFinds) {
  constexpr int kCluster = 32768;
  TCameraCard card(96 << 20, kCluster);  // half as large again as what the buffer holds
  const std::vector<uint8_t> far = fixtures::CameraPhoto(fixtures::TJpegKind::Jfif, 61, kCluster, 4);
  const std::vector<uint8_t> before =
      fixtures::CameraPhoto(fixtures::TJpegKind::RestartMarkers, 62, kCluster, 4);
  card.Lay("far", far, {{10, 2}, {2800, 0}});
  card.Lay("before", before, {{2000, 2}, {40, 0}});
  card.Lay("after", far, {{2010, 0}});  // ends the walk from the head before it

  const auto scan = [&](bool keepCopy, int64_t& bytesRead) {
    fixtures::TWatchedVolume watched(VolumeOf(card.Image()));
    TScanSettings settings = Settings(std::make_unique<fixtures::TLentVolume>(watched));
    settings.KeepCopyOfCard = keepCopy;
    TScanHardDisk scanner("E:\\", Bar, List, Pump, std::move(settings));
    TRecoveredFiles found;
    scanner.Scan(found);
    bytesRead = watched.BytesRead;
    std::vector<TFindFacts> facts;
    for (const TRecoveredFile& find : found) {
      facts.push_back({find.Offset, find.Size, find.Pieces, find.Damage,
                       ReadStoredPhoto(find.FileName, Pump)});
    }
    return facts;
  };
  int64_t readWithout = 0;
  int64_t readWith = 0;
  const std::vector<TFindFacts> without = scan(false, readWithout);
  const std::vector<TFindFacts> with = scan(true, readWith);

  EXPECT_EQ(with, without);
  EXPECT_GT(readWithout, card.Image().Size()) << "without a copy, the search reads the card again";
  EXPECT_LE(readWith, card.Image().Size());
  for (const int64_t first : {10, 2000}) {
    const auto find = std::find_if(with.begin(), with.end(), [&](const TFindFacts& facts) {
      return facts.Offset == card.ClusterOffset(first);
    });
    ASSERT_NE(find, with.end());
    EXPECT_EQ(find->Pieces.size(), 2u) << "put together at cluster " << first;
  }
}

// A camera that filled a hole around a piece of an older photo leaves the new photo's first
// piece, the old photo's piece and the new photo's last piece in one run of data up to its
// end marker. Each candidate there carries the data on as far as a first test can tell;
// what the decodes leave over, or run short of, leads to the right one in a few decodes.
TEST_F(PhotoPieces, APieceAfterALongPieceOfAnotherPhotoIsFoundInAFewDecodes) {
  constexpr int kCluster = 32768;
  TCameraCard card(16 << 20, kCluster);
  const std::vector<uint8_t> inner = fixtures::CameraPhoto(fixtures::TJpegKind::Jfif, 51, kCluster, 60);
  const std::vector<uint8_t> around = fixtures::CameraPhoto(fixtures::TJpegKind::Jfif, 52, kCluster, 40);
  card.Lay("inner", inner, {{300, 4}, {32, 50}, {400, 0}});
  card.Lay("around", around, {{20, 12}, {82, 0}});

  const TRecoveredFiles found = ScanCard(card);
  const auto finds = ByOffset(found);
  ASSERT_EQ(finds.count(card.ClusterOffset(20)), 1u);
  const TRecoveredFile& joined = *finds.at(card.ClusterOffset(20));
  EXPECT_EQ(ReadStoredPhoto(joined.FileName, Pump), around);
  EXPECT_EQ(joined.Pieces.size(), 2u);
  EXPECT_LT(BytesDecoded, 20 * int64_t(inner.size() + around.size()))
      << "a few decodes per photo, not one for each of the clusters in between";
}

// A user who stops the scan while the whole card is searched for the next pieces gets the
// finds as they stand at once: the photos not yet searched stay as they broke off.
TEST_F(PhotoPieces, AStopDuringTheSearchOnTheWholeCardSearchesNoFurther) {
  constexpr int kCluster = 32768;
  TCameraCard card(80 << 20, kCluster);
  const int64_t farOn = (66 << 20) / kCluster;
  const std::vector<uint8_t> first = fixtures::CameraPhoto(fixtures::TJpegKind::Jfif, 51, kCluster, 4);
  const std::vector<uint8_t> second = fixtures::CameraPhoto(fixtures::TJpegKind::Jfif, 52, kCluster, 4);
  const std::vector<uint8_t> ender = fixtures::CameraPhoto(fixtures::TJpegKind::Jfif, 53, kCluster, 3);
  card.Lay("first", first, {{10, 2}, {10 + farOn, 0}});
  card.Lay("second", second, {{20, 2}, {20 + farOn, 0}});
  card.Lay("ender", ender, {{30, 0}});

  TScanSettings settings = Settings(VolumeOf(card.Image()));
  TScanHardDisk scanner("E:\\", Bar, List, Pump, std::move(settings));
  List.WhenUpdated = [&scanner] { scanner.RequestStop(); };
  TRecoveredFiles found;
  scanner.Scan(found);

  const auto finds = ByOffset(found);
  ASSERT_EQ(finds.count(card.ClusterOffset(10)), 1u);
  ASSERT_EQ(finds.count(card.ClusterOffset(20)), 1u);
  EXPECT_EQ(ReadStoredPhoto(finds.at(card.ClusterOffset(10))->FileName, Pump), first);
  EXPECT_EQ(finds.at(card.ClusterOffset(20))->Damage, TFindDamage::BrokenOff)
      << "the search went on after the stop";
}
