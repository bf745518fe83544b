// The decode that proves a photo whole: its faults, its end, and the seam that a piece of
// another picture leaves at a join.

#include "scanner/DecodeCheck.h"

#include <gtest/gtest.h>

#include "tools/fixtures/JpegFactory.h"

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

// Its rows come only once all its data is read: no join of it can be checked.
TEST(DecodeCheck, AProgressivePhotoIsWholeOnlyWithoutJoins) {
  const std::vector<uint8_t> photo = Photo(TJpegKind::Progressive, 5);
  EXPECT_TRUE(Check(photo).Whole);
  EXPECT_FALSE(Check(photo, {int64_t(photo.size() / 2)}).Whole);
}

}  // namespace
