// The seam test at a join, over a table of pictures of the kinds that make it hard: each
// photo cut at many places and put together again with its own rest (a true join, never a
// seam), and with the rest of another photo (a wrong join, never taken as whole).

#include "scanner/SeamCheck.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "scanner/DecodeCheck.h"
#include "tests/scanner/PicturePhotos.h"
#include "tools/fixtures/JpegFactory.h"
#include "tools/fixtures/PictureKinds.h"

namespace {

using fixtures::TPictureKind;
using picturephotos::PhotoOf;
using picturephotos::ScanData;
using TBytes = std::vector<uint8_t>;

constexpr int kJoinsPerPhoto = 24;

// The bytes after each restart marker, in order.
std::vector<size_t> AfterRestarts(const TBytes& photo) {
  std::vector<size_t> after;
  for (const auto& [at, number] : picturephotos::RestartsFrom(photo, ScanData(photo))) {
    after.push_back(at + 2);
  }
  return after;
}

// Joins spread over the coded data, some on restart boundaries when there are any.
std::vector<size_t> JoinPlaces(const TBytes& photo) {
  const size_t first = ScanData(photo);
  const size_t span = photo.size() - 2 - first;
  std::vector<size_t> joins;
  for (int join = 1; join < kJoinsPerPhoto; ++join)
    joins.push_back(first + span * join / kJoinsPerPhoto + 37 * join % 512);
  return joins;
}

struct TTally {
  int TrueJoins = 0;
  int FalseRejections = 0;
  int WrongJoins = 0;
  int FalseAcceptances = 0;
};

TBytes Spliced(const TBytes& top, size_t topEnd, const TBytes& bottom, size_t bottomFrom) {
  TBytes mixed(top.begin(), top.begin() + ptrdiff_t(topEnd));
  mixed.insert(mixed.end(), bottom.begin() + ptrdiff_t(bottomFrom), bottom.end());
  return mixed;
}

void CountTrueJoins(const TBytes& photo, const std::vector<size_t>& joins, TTally& tally) {
  for (const size_t join : joins) {
    ++tally.TrueJoins;
    if (CheckDecoding(photo.data(), photo.size(), {int64_t(join)}).SeamAtJoin) {
      ++tally.FalseRejections;
    }
  }
}

// The other photo's data from the same distance into its coded data (without restart
// markers: the decoder carries its state over the join), or from the same restart marker.
void CountWrongJoins(const TBytes& top, const TBytes& bottom, bool restarts, TTally& tally) {
  std::vector<std::pair<size_t, size_t>> cuts;
  if (restarts) {
    const std::vector<size_t> a = AfterRestarts(top), b = AfterRestarts(bottom);
    const size_t count = std::min(a.size(), b.size());
    for (int join = 1; join < kJoinsPerPhoto; ++join) {
      const size_t restart = count * join / kJoinsPerPhoto;
      cuts.push_back({a[restart], b[restart]});
    }
  } else {
    const size_t topData = ScanData(top), bottomData = ScanData(bottom);
    for (const size_t join : JoinPlaces(top)) {
      const size_t from = bottomData + (join - topData);
      if (from + 2 < bottom.size()) cuts.push_back({join, from});
    }
  }
  for (const auto& [topEnd, bottomFrom] : cuts) {
    const TBytes mixed = Spliced(top, topEnd, bottom, bottomFrom);
    ++tally.WrongJoins;
    if (CheckDecoding(mixed.data(), mixed.size(), {int64_t(topEnd)}).Whole) {
      ++tally.FalseAcceptances;
    }
  }
}

// Without restart markers the decoder carries its state over a wrong join and faults or
// shows the seam; with them, another photo of the same size cut at the same restart marker
// decodes without a fault, and only the picture can tell. Two pages of text, or two
// pictures of stripes, put together there look like one, row by row: those are counted,
// not held to a bar. Every kind's own joins carry on.
TEST(SeamCheck, TrueJoinsCarryOnAndWrongJoinsShowASeamOverPicturesOfEveryKind) {
  std::map<std::string, TTally> tallies;
  TTally all, withoutRestarts, smooth;
  const size_t kinds = std::size(fixtures::AllPictureKinds);
  for (size_t k = 0; k < kinds; ++k) {
    const TPictureKind kind = fixtures::AllPictureKinds[k];
    const TPictureKind otherKind = fixtures::AllPictureKinds[(k + 1) % kinds];
    for (const bool restarts : {false, true}) {
      TTally tally;
      for (const unsigned seed : {1u, 2u, 3u}) {
        const TBytes photo = PhotoOf(kind, seed, restarts);
        CountTrueJoins(photo, JoinPlaces(photo), tally);
        CountWrongJoins(photo, PhotoOf(kind, seed + 10, restarts), restarts, tally);
        CountWrongJoins(photo, PhotoOf(otherKind, seed + 20, restarts), restarts, tally);
      }
      tallies[std::string(fixtures::PictureKindName(kind)) + (restarts ? ", restarts" : "")] =
          tally;
      for (TTally* sum : {&all, restarts ? nullptr : &withoutRestarts,
                          kind == TPictureKind::Smooth ? &smooth : nullptr}) {
        if (!sum) continue;
        sum->TrueJoins += tally.TrueJoins;
        sum->FalseRejections += tally.FalseRejections;
        sum->WrongJoins += tally.WrongJoins;
        sum->FalseAcceptances += tally.FalseAcceptances;
      }
    }
  }
  for (const auto& [kind, tally] : tallies) {
    std::printf("%-20s true joins %3d, rejected %3d; wrong joins %3d, accepted %3d\n", kind.c_str(),
                tally.TrueJoins, tally.FalseRejections, tally.WrongJoins, tally.FalseAcceptances);
  }
  EXPECT_LE(all.FalseRejections * 50, all.TrueJoins) << "at most 2% of true joins rejected";
  EXPECT_LE(withoutRestarts.FalseAcceptances * 100, withoutRestarts.WrongJoins)
      << "at most 1% of wrong joins without restart markers taken as whole";
  EXPECT_EQ(smooth.FalseRejections, 0);
  EXPECT_EQ(smooth.FalseAcceptances, 0);
}

}  // namespace

namespace {

TBytes PhotoSized(TPictureKind kind, unsigned seed, int width, int height,
                  fixtures::TJpegKind layout) {
  return fixtures::MakeJpegOf(fixtures::MakePictureOfKind(kind, width, height, seed),
                              {layout, width, height, seed, 90});
}

// Where the first piece's data meets another photo's, the decode that looks for the break
// must see it where it can, or the search for the next piece starts from the wrong place and the find
// keeps the other photo's data. A camera's photos differ in width, whose rows then wrap
// round in the wrong place (most rows smooth, a few stepping hard), and progressive data
// read as baseline decodes to blocks far out of range.
TEST(SeamCheck, APieceOfAPhotoOfAnotherWidthOrOfProgressiveDataShowsWhereItBegins) {
  struct TOther {
    const char* Name;
    int Width, Height;
    fixtures::TJpegKind Layout;
  };
  const TOther others[] = {{"wider", 800, 600, fixtures::TJpegKind::Jfif},
                           {"narrower", 480, 360, fixtures::TJpegKind::Jfif},
                           {"progressive", 640, 480, fixtures::TJpegKind::Progressive}};
  int allJoins = 0, allSeen = 0;
  for (const TOther& other : others) {
    int joins = 0, seen = 0;
    for (const TPictureKind kind : {TPictureKind::Smooth, TPictureKind::Horizon}) {
      for (const unsigned seed : {1u, 2u, 3u}) {
        const TBytes photo = PhotoOf(kind, seed, false);
        const TBytes rest = PhotoSized(kind, seed + 30, other.Width, other.Height, other.Layout);
        for (const size_t join : JoinPlaces(photo)) {
          const size_t from = ScanData(rest) + (join - ScanData(photo)) / 2;
          if (from + 2 >= rest.size()) continue;
          const TBytes mixed = Spliced(photo, join, rest, from);
          const TBreakLook look = LocateBreak(mixed.data(), mixed.size(), {int64_t(join)}, 1);
          ++joins;
          seen += look.Seams.size() == 1 ? 1 : 0;
        }
      }
    }
    std::printf("%-12s joins %3d, seam seen at %3d\n", other.Name, joins, seen);
    allJoins += joins;
    allSeen += seen;
  }
  // A smooth picture's rows carried on by another smooth picture's from the same level
  // often look alike for the few rows judged: those joins only the whole decode rejects.
  EXPECT_GE(allSeen * 3, allJoins * 2) << "at least two thirds of the joins show";
}

}  // namespace

namespace {

// A camera's photo of one width carried on by a piece of another's: each band of the
// decoded rows holds a stretch of the other picture's units, smooth along the row, yet the
// next band holds a stretch from elsewhere in it, so the piece's own rows step at every band
// and hide the step at the join, however little the first piece's rows stepped. (A picture
// of horizontal lines of its own steps so too, yet inside its bands as well as between them:
// the first test holds its true joins to carrying on.)
TEST(SeamCheck, APieceOfAnotherWidthShowsItsSeamThoughItsOwnRowsStepAtEveryBand) {
  int joins = 0, seen = 0;
  for (const TPictureKind kind :
       {TPictureKind::Smooth, TPictureKind::Horizon, TPictureKind::HardEdges}) {
    for (const int otherWidth : {480, 800, 1024}) {
      for (const unsigned seed : {1u, 2u}) {
        const TBytes photo = PhotoOf(TPictureKind::Smooth, seed, false);
        const TBytes rest = PhotoSized(kind, seed + 40, otherWidth, 600, fixtures::TJpegKind::Jfif);
        // A third of the way into the data: the bands after the join show the piece's rows.
        const size_t join = ScanData(photo) + (photo.size() - ScanData(photo)) / 3;
        const TBytes mixed =
            Spliced(photo, join, rest, ScanData(rest) + (rest.size() - ScanData(rest)) / 4);
        // The decode looks for the seam whether the piece leaves it whole or not.
        const bool whole = CheckDecoding(mixed.data(), mixed.size()).Whole;
        const bool shown =
            whole ? CheckDecoding(mixed.data(), mixed.size(), {int64_t(join)}).SeamAtJoin
                  : LocateBreak(mixed.data(), mixed.size(), {int64_t(join)}, 1).Seams.size() == 1;
        ++joins;
        seen += shown ? 1 : 0;
      }
    }
  }
  std::printf("joins %d, seam seen at %d\n", joins, seen);
  EXPECT_EQ(seen, joins);
}

}  // namespace
