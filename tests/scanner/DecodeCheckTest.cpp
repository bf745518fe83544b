// The decode that proves a photo whole: its faults, its end, and the seam that a piece of
// another picture leaves at a join.

#include "scanner/BreakLookAhead.h"
#include "scanner/DecodeCheck.h"
#include "scanner/ProgressiveJoinCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tools/fixtures/JpegEncoder.h"
#include "tools/fixtures/JpegFactory.h"
#include "tools/fixtures/JpegSegments.h"
#include "tools/fixtures/SyntheticPicture.h"

namespace {

using fixtures::TJpegKind;

std::vector<uint8_t> Photo(TJpegKind kind, unsigned seed) {
  return fixtures::MakeJpeg({kind, 640, 480, seed, 90});
}

TDecodeVerdict Check(const std::vector<uint8_t>& photo, const std::vector<int64_t>& joins = {}) {
  return CheckDecoding(photo.data(), photo.size(), joins);
}

// Where the data after restart marker `number` (counted from 0 over the whole scan) begins.
size_t AfterRestart(const std::vector<uint8_t>& photo, size_t number) {
  size_t seen = 0;
  for (size_t at = 2; at + 1 < photo.size(); ++at) {
    if (photo[at] == 0xFF && photo[at + 1] >= 0xD0 && photo[at + 1] <= 0xD7 && seen++ == number)
      return at + 2;
  }
  ADD_FAILURE() << "no restart marker " << number;
  return 0;
}

TEST(DecodeCheck, AWholePhotoIsWholeAndAShortOrGappedOneIsNot) {
  const std::vector<uint8_t> photo = Photo(TJpegKind::Jfif, 3);
  EXPECT_TRUE(Check(photo).Whole);
  EXPECT_EQ(Check(photo).FirstFault, -1);

  std::vector<uint8_t> gapped = photo;
  gapped.erase(gapped.begin() + 20'000, gapped.begin() + 24'096);
  std::vector<uint8_t> trailing = photo;
  trailing.insert(trailing.end() - 2, 64, 0x12);
  const std::vector<uint8_t> shorter(photo.begin(), photo.begin() + 30'000);
  for (const auto& [name, spoilt] : {std::pair{"4 KiB missing", gapped},
                                     std::pair{"bytes before its end marker", trailing},
                                     std::pair{"cut short", shorter}}) {
    SCOPED_TRACE(name);
    const TDecodeVerdict verdict = Check(spoilt);
    EXPECT_FALSE(verdict.Whole);
    EXPECT_GE(verdict.FirstFault, 0);
  }
  EXPECT_GE(Check(gapped).FirstFault, 20'000 - 64);
}

// How the data fits the rows tells a search which way the right piece lies: data spliced in
// leaves about as much over after the last row, data taken out leaves rows without data.
TEST(DecodeCheck, TellsWhetherTheDataLeftOverOrRanOut) {
  const std::vector<uint8_t> photo = Photo(TJpegKind::Jfif, 4);
  const std::vector<uint8_t> other = Photo(TJpegKind::Jfif, 5);
  std::vector<uint8_t> longer = photo;
  longer.insert(longer.begin() + 20'000, other.begin() + 10'000, other.begin() + 26'000);
  std::vector<uint8_t> shorter = photo;
  shorter.erase(shorter.begin() + 20'000, shorter.begin() + 26'000);

  EXPECT_EQ(Check(photo).Fit, TDataFit::Fits);
  const TDecodeVerdict spliced = Check(longer, {20'000});
  EXPECT_EQ(spliced.Fit, TDataFit::TooLong);
  EXPECT_NEAR(double(spliced.BytesLeftOver), 16'000.0, 4'000.0);
  EXPECT_EQ(Check(shorter, {20'000}).Fit, TDataFit::TooShort);
  EXPECT_EQ(Check(Photo(TJpegKind::Progressive, 4)).Fit, TDataFit::Unknown) << "without a join";
}

// Restart markers reset the decoder, so the top of one photo and the bottom of another of
// the same size decode without a fault: only the picture shows the join. Joins in the middle
// of a band of blocks and at its start are both told; the photo's own join is no seam.
TEST(DecodeCheck, AnotherPicturesPieceAfterAJoinIsASeam) {
  const std::vector<uint8_t> top = Photo(TJpegKind::RestartMarkers, 4);
  const std::vector<uint8_t> bottom = Photo(TJpegKind::RestartMarkers, 9);
  constexpr size_t kUnitsPerBand = 640 / 16;
  for (const size_t restart : {12 * kUnitsPerBand + kUnitsPerBand / 2 - 1, 20 * kUnitsPerBand - 1}) {
    SCOPED_TRACE(restart);
    const size_t joinTop = AfterRestart(top, restart);
    std::vector<uint8_t> mixed(top.begin(), top.begin() + joinTop);
    mixed.insert(mixed.end(), bottom.begin() + AfterRestart(bottom, restart), bottom.end());

    const TDecodeVerdict own = Check(top, {int64_t(joinTop)});
    EXPECT_TRUE(own.Whole);
    EXPECT_FALSE(own.SeamAtJoin);
    const TDecodeVerdict verdict = Check(mixed, {int64_t(joinTop)});
    EXPECT_EQ(verdict.FirstFault, -1) << "decodes without a fault";
    EXPECT_TRUE(verdict.SeamAtJoin);
    EXPECT_FALSE(verdict.Whole);
  }
}

// A progressive photo of `picture` as cameras and editors write one (ten scans: the block
// averages, then bands of frequencies and their refinements), with a restart marker after
// every row of units, or none.
std::vector<uint8_t> Progressive(const fixtures::TRgbPicture& picture, bool restarts) {
  fixtures::TEncodeOptions options{.Quality = 90, .Progressive = true};
  options.RestartInterval = restarts ? unsigned(picture.Width / 16) : 0u;
  return fixtures::EncodeJpeg(picture, options);
}

using fixtures::ScanDataRanges;
using fixtures::TScanData;

// Past the restart marker nearest the middle of [begin, end), or the middle itself when the
// data has none.
size_t JoinNearMiddle(const std::vector<uint8_t>& photo, TScanData scan) {
  const size_t middle = (scan.Begin + scan.End) / 2;
  for (size_t at = middle; at + 1 < scan.End; ++at) {
    if (photo[at] == 0xFF && photo[at + 1] >= 0xD0 && photo[at + 1] <= 0xD7) return at + 2;
  }
  return middle;
}

std::vector<uint8_t> Spliced(const std::vector<uint8_t>& head, size_t headEnd,
                             const std::vector<uint8_t>& tail, size_t tailFrom) {
  std::vector<uint8_t> photo(head.begin(), head.begin() + headEnd);
  photo.insert(photo.end(), tail.begin() + tailFrom, tail.end());
  return photo;
}

// A break can fall in the scan of block averages or in any later scan; the photo's own join
// is sound there, and a photo of the same size and scan script carried on from the same byte
// is not.
TEST(DecodeCheck, AProgressivePhotosOwnJoinIsSoundInEveryScanAndAnotherPhotosIsNot) {
  const fixtures::TRgbPicture own = fixtures::MakePicture(640, 480, 5);
  const fixtures::TRgbPicture other = fixtures::MakePicture(640, 480, 6);
  for (const bool restarts : {false, true}) {
    const std::vector<uint8_t> photo = Progressive(own, restarts);
    const std::vector<uint8_t> wrong = Progressive(other, restarts);
    const auto scans = ScanDataRanges(photo);
    ASSERT_EQ(scans.size(), 10u);
    ASSERT_EQ(ScanDataRanges(wrong).size(), 10u);
    EXPECT_TRUE(Check(photo).Whole);
    for (const size_t scan : {size_t{0}, size_t{1}, size_t{4}, size_t{5}, size_t{9}}) {
      SCOPED_TRACE(testing::Message() << (restarts ? "restarts, " : "") << "scan " << scan);
      const size_t join = JoinNearMiddle(photo, scans[scan]);
      const TDecodeVerdict sound = Check(photo, {int64_t(join)});
      EXPECT_TRUE(sound.Whole);
      EXPECT_FALSE(sound.SeamAtJoin);
      EXPECT_FALSE(Check(Spliced(photo, join, wrong, join), {int64_t(join)}).Whole);
    }
  }
}

// The same picture with its halves swapped codes every row of units alike, only elsewhere:
// with restart markers after every row, its scans have the same tables, and its rows carried
// on from a restart marker in the scan of averages decode without a fault. Only the picture
// shows that they belong elsewhere.
TEST(DecodeCheck, RowsOfAProgressivePhotoFromElsewhereShowAsASeam) {
  const fixtures::TRgbPicture picture = fixtures::MakePicture(640, 480, 7);
  fixtures::TRgbPicture swapped = picture;
  const size_t half = picture.Pixels.size() / 2;
  std::rotate(swapped.Pixels.begin(), swapped.Pixels.begin() + long(half), swapped.Pixels.end());
  const std::vector<uint8_t> photo = Progressive(picture, true);
  const std::vector<uint8_t> elsewhere = Progressive(swapped, true);
  // After the 12th row of units of the 30.
  const size_t join = AfterRestart(photo, 11);
  const size_t from = AfterRestart(elsewhere, 11);
  ASSERT_LT(join, ScanDataRanges(photo)[0].End) << "in the scan of averages";

  const TDecodeVerdict verdict = Check(Spliced(photo, join, elsewhere, from), {int64_t(join)});
  EXPECT_EQ(verdict.FirstFault, -1) << "decodes without a fault";
  EXPECT_TRUE(verdict.SeamAtJoin);
  EXPECT_FALSE(verdict.Whole);
}

// Past restart marker `number` (counted from 0) of a scan's data.
size_t AfterRestartIn(const std::vector<uint8_t>& photo, TScanData scan, size_t number) {
  size_t seen = 0;
  for (size_t at = scan.Begin; at + 1 < scan.End; ++at) {
    if (photo[at] == 0xFF && photo[at + 1] >= 0xD0 && photo[at + 1] <= 0xD7 && seen++ == number)
      return at + 2;
  }
  ADD_FAILURE() << "no restart marker " << number;
  return 0;
}

// Some encoders send each band of frequencies whole, with no refinement scan after it: there
// a later scan does not show that blocks carried on from elsewhere, and the frequencies of
// the picture with its halves swapped decode without a fault. Their energy no longer follows
// the edges that the photo's own block averages show.
TEST(DecodeCheck, FrequenciesOfAProgressivePhotoFromElsewhereShowAsASeam) {
  const fixtures::TRgbPicture picture = fixtures::MakePicture(640, 480, 7);
  fixtures::TRgbPicture swapped = picture;
  const size_t half = picture.Pixels.size() / 2;
  std::rotate(swapped.Pixels.begin(), swapped.Pixels.begin() + long(half), swapped.Pixels.end());
  fixtures::TEncodeOptions options{.Quality = 90, .Progressive = true, .SpectralSelectionOnly = true};
  options.RestartInterval = 640 / 16;
  const std::vector<uint8_t> photo = fixtures::EncodeJpeg(picture, options);
  const std::vector<uint8_t> elsewhere = fixtures::EncodeJpeg(swapped, options);
  const auto scans = ScanDataRanges(photo);
  ASSERT_EQ(scans.size(), 4u);
  // Halfway along the 13th row of blocks of the 60, in the scan of brightness frequencies.
  const size_t join = AfterRestartIn(photo, scans[1], 24);
  const size_t from = AfterRestartIn(elsewhere, ScanDataRanges(elsewhere)[1], 24);

  EXPECT_TRUE(Check(photo, {int64_t(join)}).Whole) << "its own join is sound";
  const TDecodeVerdict verdict = Check(Spliced(photo, join, elsewhere, from), {int64_t(join)});
  EXPECT_EQ(verdict.FirstFault, -1) << "decodes without a fault";
  EXPECT_TRUE(verdict.SeamAtJoin);
  EXPECT_FALSE(verdict.Whole);
}

// A progressive decode keeps every coefficient: a photo whose header claims more pixels than
// a join is tried for is left as it lies, without the decoder asking for their memory.
TEST(DecodeCheck, AProgressivePhotoTooLargeForAJoinIsNotTried) {
  const std::vector<uint8_t> photo = fixtures::WithClaimedSize(
      Progressive(fixtures::MakePicture(640, 480, 8), false), 9000, 6000, false);
  ASSERT_GT(9000 * 6000, kProgressiveJoinPixels);
  const TDecodeVerdict verdict = Check(photo, {int64_t(photo.size() / 2)});
  EXPECT_FALSE(verdict.Whole);
  EXPECT_EQ(verdict.FirstFault, -1) << "not decoded at all";
}

}  // namespace

// Looks made ahead on the workers are those made on the spot; a photo that was not offered,
// or offered with another length than the walk now gives it, has none to take.
TEST(BreakLookAhead, GivesTheLookMadeOnTheSpotOrNone) {
  std::vector<uint8_t> broken = Photo(TJpegKind::Jfif, 5);
  const std::vector<uint8_t> other = Photo(TJpegKind::Jfif, 6);
  std::copy(other.end() - 9000, other.end(), broken.end() - 9000);
  const std::vector<int64_t> boundaries = {4096, 8192, 12288, 16384};
  const TBreakLook onTheSpot = LocateBreak(broken.data(), broken.size(), boundaries, 3);
  ASSERT_FALSE(onTheSpot.Verdict.Whole);

  TBreakLookAhead ahead(3);
  const int64_t size = static_cast<int64_t>(broken.size());
  for (int64_t offset = 0; offset < 8 * size; offset += size) ahead.Offer(offset, broken, boundaries);
  for (int64_t offset = 0; offset < 4 * size; offset += size) {
    const std::optional<TBreakLook> look = ahead.Take(offset, size);
    if (!look) continue;  // not started yet: made on the spot by the caller
    EXPECT_EQ(look->Verdict.FirstFault, onTheSpot.Verdict.FirstFault);
    EXPECT_EQ(look->Seams, onTheSpot.Seams);
  }
  EXPECT_FALSE(ahead.Take(4 * size, size - 1)) << "another length";
  EXPECT_FALSE(ahead.Take(4 * size + 1, size)) << "never offered";
  EXPECT_FALSE(ahead.Take(2 * size, size)) << "passed already";
  EXPECT_TRUE(ahead.HasRoomFor(TBreakLookAhead::kMostBytesHeld - 3 * size)) << "taken ones free their room";
}

// A search that meets a photo ahead of the scan looks at it without taking it: the scan
// still finds that look, and those of the photos before it, when it comes to them.
TEST(BreakLookAhead, APeekLeavesTheLookAndThoseBeforeItForTheScan) {
  std::vector<uint8_t> broken = Photo(TJpegKind::Jfif, 5);
  const std::vector<uint8_t> other = Photo(TJpegKind::Jfif, 6);
  std::copy(other.end() - 9000, other.end(), broken.end() - 9000);
  const TBreakLook onTheSpot = LocateBreak(broken.data(), broken.size(), {4096, 8192}, 3);
  TBreakLookAhead ahead(3);
  const int64_t size = static_cast<int64_t>(broken.size());
  for (int64_t offset = 0; offset < 3 * size; offset += size)
    ahead.Offer(offset, broken, {4096, 8192});
  // The workers start the looks first first; one not started yet has none to peek at.
  std::optional<TBreakLook> peeked;
  for (int tries = 0; !peeked && tries < 10000; ++tries) {
    peeked = ahead.Peek(2 * size, size);
    if (!peeked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(peeked);
  EXPECT_EQ(peeked->Verdict.FirstFault, onTheSpot.Verdict.FirstFault);
  EXPECT_EQ(peeked->Seams, onTheSpot.Seams);
  EXPECT_FALSE(ahead.Peek(2 * size, size - 1)) << "another length";
  for (int64_t offset = 0; offset < 3 * size; offset += size) {
    const std::optional<TBreakLook> taken = ahead.Take(offset, size);
    ASSERT_TRUE(taken) << offset;
    EXPECT_EQ(taken->Verdict.FirstFault, onTheSpot.Verdict.FirstFault);
  }
}
