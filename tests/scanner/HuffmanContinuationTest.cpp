// The first test of a candidate next piece, over a table of pictures of every kind, with and
// without restart markers: a photo cut at many places carries on into its own rest, and not
// into most pieces of another photo of the same encoder and tables, nor into random bytes.
// (A cluster of zeros is the cheap look's to reject: a flat picture may code as zero bits.)

#include "scanner/HuffmanContinuation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "scanner/DecodeCheck.h"

#include "tests/scanner/PicturePhotos.h"
#include "tools/fixtures/JpegEncoder.h"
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

  void Add(const TTally& other) {
    Own += other.Own;
    OwnRejected += other.OwnRejected;
    Foreign += other.Foreign;
    ForeignPassed += other.ForeignPassed;
    Noise += other.Noise;
    NoisePassed += other.NoisePassed;
  }
  void Print(const char* name, const char* layout) const {
    std::printf("%-10s%-10s own %3d, rejected %2d; foreign %3d, passed %2d; noise %3d, passed %2d\n",
                name, layout, Own, OwnRejected, Foreign, ForeignPassed, Noise, NoisePassed);
  }
};

bool Passes(const THuffmanContinuation& continuation, const TBytes& candidate) {
  return continuation.Carries(candidate.data(), candidate.size());
}

// `photo` cut at every cut, tried with its own rest, with `other`'s data (from the same
// place and from elsewhere) and with random bytes.
TTally TryCuts(const TBytes& photo, const TBytes& other) {
  TTally tally;
  for (const auto [cut, nearEdge] : Cuts(photo)) {
    const auto continuation = THuffmanContinuation::FromFirstPiece(photo.data(), cut);
    EXPECT_TRUE(continuation) << "cut at " << cut;
    if (!continuation) continue;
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
  return tally;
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
      for (const unsigned seed : {1u, 2u})
        tally.Add(TryCuts(PhotoOf(kind, seed, restarts), PhotoOf(kind, seed + 10, restarts)));
      tally.Print(fixtures::PictureKindName(kind), restarts ? " restarts" : "");
      (restarts ? withRestarts : withoutRestarts).Add(tally);
      all.Add(tally);
    }
  }
  EXPECT_EQ(all.OwnRejected, 0) << "the true continuation is never rejected";
  EXPECT_LE(withoutRestarts.ForeignPassed * 20, withoutRestarts.Foreign * 3)
      << "at least 85% of foreign pieces without restart markers rejected";
  EXPECT_LE(withRestarts.ForeignPassed * 20, withRestarts.Foreign)
      << "at least 95% of foreign pieces with restart markers rejected";
  EXPECT_EQ(all.NoisePassed, 0);
}

// The picture is carried on block by block in every layout of components: chroma at a
// quarter (decoded 2x2 as libjpeg does at an eighth), at a half and in full, grey alone, and
// the four inks of a CMYK photo.
TEST(HuffmanContinuation, CarriesOnIntoItsOwnRestInEveryLayoutOfComponents) {
  struct TLayout {
    const char* Name;
    fixtures::TJpegColour Colour;
    int LumaHorizontal, LumaVertical;
  };
  const TLayout layouts[] = {{"4:2:0", fixtures::TJpegColour::Rgb, 2, 2},
                             {"4:2:2", fixtures::TJpegColour::Rgb, 2, 1},
                             {"4:4:4", fixtures::TJpegColour::Rgb, 1, 1},
                             {"grey", fixtures::TJpegColour::Grayscale, 1, 1},
                             {"cmyk", fixtures::TJpegColour::Cmyk, 1, 1}};
  TTally all;
  for (const TLayout& layout : layouts) {
    TTally tally;
    for (const TPictureKind kind : {TPictureKind::HardEdges, TPictureKind::Horizon, TPictureKind::Noise}) {
      const auto encode = [&](unsigned seed) {
        fixtures::TEncodeOptions options;
        options.Quality = 90;
        options.Colour = layout.Colour;
        options.LumaHorizontal = layout.LumaHorizontal;
        options.LumaVertical = layout.LumaVertical;
        return fixtures::EncodeJpeg(
            fixtures::MakePictureOfKind(kind, picturephotos::kWidth, picturephotos::kHeight, seed),
            options);
      };
      tally.Add(TryCuts(encode(3), encode(13)));
    }
    tally.Print(layout.Name, "");
    all.Add(tally);
  }
  EXPECT_EQ(all.OwnRejected, 0) << "the true continuation is never rejected";
  EXPECT_LE(all.ForeignPassed * 4, all.Foreign) << "at least 75% of foreign pieces rejected";
  EXPECT_EQ(all.NoisePassed, 0);
}

// Past the candidate's first cluster its own data may have ended and other data follow: a
// fault there leaves too few rows to judge and passes it; the same fault within the bytes
// that are surely its own rejects it.
TEST(HuffmanContinuation, AFaultPastTheCandidatesOwnBytesPassesIt) {
  const TBytes photo = PhotoOf(TPictureKind::Noise, 6, false);
  const size_t cut = ScanData(photo) + (photo.size() - ScanData(photo)) / 2;
  const auto continuation = THuffmanContinuation::FromFirstPiece(photo.data(), cut);
  ASSERT_TRUE(continuation);
  constexpr size_t kOwn = 1024;  // well short of the bands the picture is judged on
  TBytes candidate = From(photo, cut);
  candidate.resize(kOwn);
  const TBytes noise = RandomBytes(7);
  candidate.insert(candidate.end(), noise.begin(), noise.end());
  const THuffmanContinuation::TFetch fetch = [&](uint8_t* into, size_t from, size_t count) {
    const size_t given = std::min(count, candidate.size() - std::min(from, candidate.size()));
    std::copy_n(candidate.begin() + ptrdiff_t(from), given, into);
    return given;
  };
  EXPECT_TRUE(continuation->Carries(fetch, candidate.size(), kOwn));
  EXPECT_FALSE(continuation->Carries(fetch, candidate.size(), candidate.size()));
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

// A run of data as a camera's card holds it: part of another photo's coded data, then the
// photo's own rest from its break to its end marker. The true piece starts `TruePiece` in.
struct TRun {
  TBytes Bytes;
  size_t TruePiece = 0;
};

constexpr size_t kCluster = 512;

TRun ForeignThenOwnRest(const TBytes& other, size_t foreignBytes, const TBytes& photo, size_t cut) {
  TRun run;
  const size_t from = ScanData(other) + 300;
  run.Bytes.assign(other.begin() + ptrdiff_t(from), other.begin() + ptrdiff_t(from + foreignBytes));
  run.TruePiece = run.Bytes.size();
  run.Bytes.insert(run.Bytes.end(), photo.begin() + ptrdiff_t(cut), photo.end());
  return run;
}

THuffmanContinuation::TRunFit FitOf(const THuffmanContinuation& continuation, const TRun& run,
                                    size_t candidate,
                                    THuffmanContinuation::TRunNotes* notes = nullptr) {
  const THuffmanContinuation::TFetch fetch = [&](uint8_t* into, size_t from, size_t count) {
    const size_t at = candidate + from;
    const size_t given = at < run.Bytes.size() ? std::min(count, run.Bytes.size() - at) : 0;
    std::copy_n(run.Bytes.begin() + ptrdiff_t(at), given, into);
    return given;
  };
  return continuation.FitOfRun(fetch, int64_t(candidate), int64_t(run.Bytes.size()), notes);
}

bool SameFit(const THuffmanContinuation::TRunFit& a, const THuffmanContinuation::TRunFit& b) {
  return a.Fit == b.Fit && a.BytesLeftOver == b.BytesLeftOver && a.Faulty == b.Faulty;
}

// Every candidate of a run, each at a cluster boundary, is fitted alone (a continuation of
// its own), with the others (one continuation, in the order given), with the others' notes
// (a continuation of its own, the run's decodings kept for all), and decoded whole with the
// photo's first piece. The fit never rejects what decodes whole, tells the data's fit as the
// whole decode does, and is the same alone and shared with the others.
TEST(HuffmanContinuation, TellsHowARunFitsThePictureAsAWholeDecodeDoes) {
  int candidates = 0, agreed = 0, rejected = 0;
  int64_t decodedAlone = 0, decodedShared = 0, decodedNoted = 0;
  for (const TPictureKind kind : fixtures::AllPictureKinds) {
    const TBytes photo = PhotoOf(kind, 3, false);
    const TBytes other = PhotoOf(kind, 13, false);
    for (const size_t cutAt : {3u, 6u}) {
      const size_t cut = ScanData(photo) + (photo.size() - ScanData(photo)) * cutAt / 10 + 77;
      const TRun run = ForeignThenOwnRest(other, 12 * kCluster, photo, cut);
      const auto shared = THuffmanContinuation::FromFirstPiece(photo.data(), cut);
      ASSERT_TRUE(shared);
      THuffmanContinuation::TRunNotes notes(int64_t{64} << 20);
      std::vector<size_t> order;
      for (size_t at = 0; at < run.Bytes.size(); at += kCluster) order.push_back(at);
      // Later candidates first, then the earlier ones, which fall into step with them.
      std::rotate(order.begin(), order.begin() + ptrdiff_t(order.size() / 2), order.end());
      for (const size_t candidate : order) {
        const auto alone = THuffmanContinuation::FromFirstPiece(photo.data(), cut);
        const THuffmanContinuation::TRunFit fit = FitOf(*alone, run, candidate);
        const THuffmanContinuation::TRunFit fitShared = FitOf(*shared, run, candidate);
        const auto own = THuffmanContinuation::FromFirstPiece(photo.data(), cut);
        const THuffmanContinuation::TRunFit fitNoted = FitOf(*own, run, candidate, &notes);
        EXPECT_TRUE(SameFit(fit, fitShared))
            << fixtures::PictureKindName(kind) << " candidate " << candidate;
        EXPECT_TRUE(SameFit(fit, fitNoted))
            << fixtures::PictureKindName(kind) << " candidate " << candidate;
        decodedAlone += fit.BytesDecoded;
        decodedShared += fitShared.BytesDecoded;
        decodedNoted += fitNoted.BytesDecoded;
        TBytes joined(photo.begin(), photo.begin() + ptrdiff_t(cut));
        joined.insert(joined.end(), run.Bytes.begin() + ptrdiff_t(candidate), run.Bytes.end());
        const TDecodeVerdict whole = CheckDecoding(joined.data(), joined.size(), {int64_t(cut)});
        const std::string where = std::string(fixtures::PictureKindName(kind)) + " candidate " +
                                  std::to_string(candidate) + " of " + std::to_string(run.TruePiece);
        if (candidate == run.TruePiece || whole.Whole) {
          EXPECT_EQ(fit.Fit, TDataFit::Fits) << where;
        }
        ++candidates;
        if (fit.Fit != TDataFit::Fits) ++rejected;
        if (fit.Fit != TDataFit::Unknown && whole.Fit != TDataFit::Unknown) {
          EXPECT_EQ(fit.Fit, whole.Fit) << where;
          if (fit.Fit == TDataFit::TooLong) {
            EXPECT_NEAR(double(fit.BytesLeftOver), double(whole.BytesLeftOver), 32) << where;
          }
          ++agreed;
        }
      }
    }
  }
  std::printf("%d candidates: %d rejected without a whole decode, %d fits told by both; "
              "%lld bytes decoded alone, %lld shared, %lld with notes kept\n",
              candidates, rejected, agreed, (long long)decodedAlone, (long long)decodedShared,
              (long long)decodedNoted);
  EXPECT_LT(decodedShared * 4, decodedAlone) << "the run's candidates share their decoding";
  EXPECT_LT(decodedNoted * 4, decodedAlone) << "continuations share the run's decodings kept";
  EXPECT_GE(rejected + 12, candidates) << "all but the true pieces rejected";
}

// The breaks a search tries one after the other, a cluster apart and a byte apart, in the
// header, in every part of the coded data and past its end, with and without restart
// markers: made in one decoding, or carried on from an earlier break through the bytes
// after it (a further piece), each continuation tells what one made alone tells.
TEST(HuffmanContinuation, ContinuationsMadeTogetherTellWhatEachMadeAloneTells) {
  int compared = 0;
  for (const TPictureKind kind : fixtures::AllPictureKinds) {
    for (const bool restarts : {false, true}) {
      const TBytes photo = PhotoOf(kind, 8, restarts);
      const TBytes other = PhotoOf(kind, 18, restarts);
      const size_t first = ScanData(photo);
      std::vector<size_t> cuts{first - 5, first, first + 1};
      for (size_t at = first + 200; at + 3 * kCluster < photo.size(); at += photo.size() / 9) {
        for (const size_t step : {0u, 1u, 2u, unsigned(kCluster), unsigned(2 * kCluster)})
          cuts.push_back(at + step);
      }
      cuts.insert(cuts.end(), {photo.size() - 40, photo.size() - 2, photo.size()});
      const std::string name = std::string(fixtures::PictureKindName(kind)) + (restarts ? " restarts" : "");
      const auto expectSame = [&](size_t cut, const THuffmanContinuation::TMadeAtBreak& made,
                                  const std::string& how) {
        const auto alone = THuffmanContinuation::FromFirstPiece(photo.data(), cut);
        const std::string where = name + " cut " + std::to_string(cut) + how;
        EXPECT_FALSE(made.FaultsBeforeBreak) << where;
        ASSERT_EQ(bool(alone), bool(made.Continuation)) << where;
        if (!alone) return;
        ++compared;
        const TBytes rest = From(photo, cut);
        EXPECT_EQ(Passes(*alone, rest), Passes(*made.Continuation, rest)) << where;
        const TBytes foreign = From(other, std::min(cut, other.size() - 1));
        EXPECT_EQ(Passes(*alone, foreign), Passes(*made.Continuation, foreign)) << where;
        const TRun run{TBytes(photo.begin() + ptrdiff_t(cut), photo.end()), 0};
        EXPECT_TRUE(SameFit(FitOf(*alone, run, 0), FitOf(*made.Continuation, run, 0))) << where;
      };
      const auto together = THuffmanContinuation::FromFirstPieceCutAt(photo.data(), cuts);
      ASSERT_EQ(together.size(), cuts.size());
      for (size_t index = 0; index < cuts.size(); ++index) expectSame(cuts[index], together[index], "");
      for (size_t from = 3; from + 1 < cuts.size(); from += 4) {
        if (!together[from].Continuation) continue;
        std::vector<size_t> later;
        for (size_t to = from + 1; to < cuts.size(); ++to) later.push_back(cuts[to] - cuts[from]);
        const auto carried = together[from].Continuation->CarriedOnAt(photo.data() + cuts[from], later);
        for (size_t to = from + 1; to < cuts.size(); ++to) {
          expectSame(cuts[to], carried[to - from - 1], " carried on from " + std::to_string(cuts[from]));
        }
      }
    }
  }
  EXPECT_GT(compared, 500);
}

TEST(HuffmanContinuation, MakesNoTestForProgressivePhotosOrBrokenHeaders) {
  const TBytes progressive = fixtures::MakeJpeg({TJpegKind::Progressive, 320, 240, 3, 90});
  EXPECT_FALSE(THuffmanContinuation::FromFirstPiece(progressive.data(), progressive.size() / 2));
  const TBytes photo = PhotoOf(TPictureKind::Noise, 4, false);
  EXPECT_FALSE(THuffmanContinuation::FromFirstPiece(photo.data(), 100)) << "cut in its header";
  EXPECT_FALSE(THuffmanContinuation::FromFirstPiece(photo.data(), photo.size()))
      << "whole before the break";
}

// Why none is made tells the search what may follow: only the end marker after data that
// holds every block, nothing after data that meets a fault, anything after a header this
// decoder does not read.
TEST(HuffmanContinuation, TellsWhyNoneIsMadeAtABreak) {
  const TBytes photo = PhotoOf(TPictureKind::Noise, 4, false);
  TBytes faulty = photo;
  const size_t middle = ScanData(photo) + (photo.size() - ScanData(photo)) / 2;
  std::fill_n(faulty.begin() + ptrdiff_t(middle), 64, uint8_t{0xFE});  // no code reads as these
  const TBytes progressive = fixtures::MakeJpeg({TJpegKind::Progressive, 320, 240, 3, 90});
  struct TCase {
    const char* Name;
    const TBytes& Bytes;
    size_t Cut;
    bool Made, Whole, Faulty;
  };
  const TCase cases[] = {
      {"before the data's end", photo, middle, true, false, false},
      {"right before the end marker", photo, photo.size() - 2, false, true, false},
      {"after a fault", faulty, middle + 1000, false, false, true},
      {"before the fault", faulty, middle - 1000, true, false, false},
      {"progressive", progressive, progressive.size() / 2, false, false, false}};
  for (const TCase& c : cases) {
    const auto made = THuffmanContinuation::FromFirstPieceCutAt(c.Bytes.data(), {c.Cut});
    EXPECT_EQ(bool(made[0].Continuation), c.Made) << c.Name;
    EXPECT_EQ(made[0].WholeBeforeBreak, c.Whole) << c.Name;
    EXPECT_EQ(made[0].FaultsBeforeBreak, c.Faulty) << c.Name;
  }
}

}  // namespace
