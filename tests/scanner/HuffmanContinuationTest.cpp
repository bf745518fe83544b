// The first test of a candidate next piece, over a table of pictures of every kind, with and
// without restart markers: a photo cut at many places carries on into its own rest, and not
// into most pieces of another photo of the same encoder and tables, nor into random bytes.
// (A cluster of zeros is the cheap look's to reject: a flat picture may code as zero bits.)

#include "scanner/HuffmanContinuation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "tests/scanner/PicturePhotos.h"
#include "tools/fixtures/JpegFactory.h"
#include "tools/fixtures/PictureKinds.h"

namespace {

using fixtures::TJpegKind;
using fixtures::TPictureKind;
using picturephotos::PhotoOf;
using picturephotos::ScanData;
using TBytes = std::vector<uint8_t>;

constexpr int kCutsPerPhoto = 12;
constexpr size_t kCandidateBytes = 256 << 10;

struct TCut {
  size_t At = 0;
  // In the picture's first or last bands of blocks, where too little of the picture shows
  // on one side to judge it: only the photo's own rest is tried there.
  bool NearEdge = false;
};

// Cuts spread over the coded data, nearly all part way through a row of blocks.
std::vector<TCut> Cuts(const TBytes& photo) {
  const size_t first = ScanData(photo);
  const size_t span = photo.size() - first;
  std::vector<TCut> cuts{{first + 150, true},
                         {first + span / 40, true},
                         {photo.size() - span / 40, true},
                         {photo.size() - 150, true}};
  for (int cut = 1; cut < kCutsPerPhoto; ++cut)
    cuts.push_back({first + span * cut / (kCutsPerPhoto + 1) + 97 * cut % 512, false});
  return cuts;
}

TBytes From(const TBytes& bytes, size_t from) {
  const size_t end = std::min(bytes.size(), from + kCandidateBytes);
  return TBytes(bytes.begin() + ptrdiff_t(from), bytes.begin() + ptrdiff_t(end));
}

TBytes RandomBytes(unsigned seed) {
  std::mt19937 random(seed);
  TBytes bytes(kCandidateBytes);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

struct TTally {
  int Own = 0, OwnRejected = 0;
  int Foreign = 0, ForeignPassed = 0;
  int Noise = 0, NoisePassed = 0;
};

bool Passes(const THuffmanContinuation& continuation, const TBytes& candidate) {
  return continuation.Carries(candidate.data(), candidate.size());
}

// Another photo's data without restart markers reads on through the same tables wherever
// its codes fall into step (a smooth picture's nearly always): its picture then tells it,
// unless it carries on the picture's rows much as the photo's own would (two photos of the
// same flat page of text, or of the same stripes). With restart markers, the sequence tells
// almost every time.
TEST(HuffmanContinuation, CarriesOnIntoItsOwnRestOnlyOverPicturesOfEveryKind) {
  TTally all, withRestarts, withoutRestarts;
  for (const TPictureKind kind : fixtures::AllPictureKinds) {
    for (const bool restarts : {false, true}) {
      TTally tally;
      for (const unsigned seed : {1u, 2u}) {
        const TBytes photo = PhotoOf(kind, seed, restarts);
        const TBytes other = PhotoOf(kind, seed + 10, restarts);
        for (const auto [cut, nearEdge] : Cuts(photo)) {
          const auto continuation = THuffmanContinuation::FromFirstPiece(photo.data(), cut);
          ASSERT_TRUE(continuation) << fixtures::PictureKindName(kind) << " cut at " << cut;
          ++tally.Own;
          if (!Passes(*continuation, From(photo, cut))) ++tally.OwnRejected;
          if (nearEdge) continue;
          for (const size_t from : {cut, ScanData(other) + (cut - ScanData(photo)) / 3}) {
            if (from >= other.size()) continue;
            ++tally.Foreign;
            if (Passes(*continuation, From(other, from))) ++tally.ForeignPassed;
          }
          ++tally.Noise;
          if (Passes(*continuation, RandomBytes(unsigned(cut)))) ++tally.NoisePassed;
        }
      }
      std::printf("%-10s%-10s own %3d, rejected %2d; foreign %3d, passed %2d; noise %3d, passed %2d\n",
                  fixtures::PictureKindName(kind), restarts ? " restarts" : "", tally.Own,
                  tally.OwnRejected, tally.Foreign, tally.ForeignPassed, tally.Noise,
                  tally.NoisePassed);
      TTally& sequence = restarts ? withRestarts : withoutRestarts;
      sequence.Foreign += tally.Foreign;
      sequence.ForeignPassed += tally.ForeignPassed;
      all.Own += tally.Own;
      all.OwnRejected += tally.OwnRejected;
      all.Foreign += tally.Foreign;
      all.ForeignPassed += tally.ForeignPassed;
      all.Noise += tally.Noise;
      all.NoisePassed += tally.NoisePassed;
    }
  }
  EXPECT_EQ(all.OwnRejected, 0) << "the true continuation is never rejected";
  EXPECT_LE(withoutRestarts.ForeignPassed * 5, withoutRestarts.Foreign)
      << "at least 80% of foreign pieces without restart markers rejected";
  EXPECT_LE(withRestarts.ForeignPassed * 20, withRestarts.Foreign)
      << "at least 95% of foreign pieces with restart markers rejected";
  EXPECT_EQ(all.NoisePassed, 0);
}

// A marker may follow fill bytes FF, which libjpeg skips: the photo's own rest with them
// before its next restart marker still carries it on.
TEST(HuffmanContinuation, FillBytesBeforeARestartMarkerCarryOn) {
  const TBytes photo = PhotoOf(TPictureKind::Noise, 5, true);
  const size_t cut = ScanData(photo) + (photo.size() - ScanData(photo)) / 2;
  const auto continuation = THuffmanContinuation::FromFirstPiece(photo.data(), cut);
  ASSERT_TRUE(continuation);
  TBytes rest = From(photo, cut);
  size_t restart = 0;
  while (restart + 1 < rest.size() && !(rest[restart] == 0xFF && rest[restart + 1] >= 0xD0 &&
                                        rest[restart + 1] <= 0xD7)) {
    ++restart;
  }
  ASSERT_LT(restart + 1, rest.size());
  rest.insert(rest.begin() + ptrdiff_t(restart), {0xFF, 0xFF});
  EXPECT_TRUE(Passes(*continuation, rest));
}

TEST(HuffmanContinuation, MakesNoTestForProgressivePhotosOrBrokenHeaders) {
  const TBytes progressive = fixtures::MakeJpeg({TJpegKind::Progressive, 320, 240, 3, 90});
  EXPECT_FALSE(THuffmanContinuation::FromFirstPiece(progressive.data(), progressive.size() / 2));
  const TBytes photo = PhotoOf(TPictureKind::Noise, 4, false);
  EXPECT_FALSE(THuffmanContinuation::FromFirstPiece(photo.data(), 100)) << "cut in its header";
  EXPECT_FALSE(THuffmanContinuation::FromFirstPiece(photo.data(), photo.size()))
      << "whole before the break";
}

}  // namespace
