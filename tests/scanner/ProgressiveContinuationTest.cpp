// The first test of a candidate next piece for a progressive photo: libjpeg's progressive
// photos (its default script of DC, AC first and refinement scans; with restart markers; in
// grey; as band-only scans) cut at many places in every scan carry the broken scan on into
// their own rest, and a rest with bytes removed, bytes put in, or another photo's scan data
// in its place never fits unless libjpeg decodes the joined photo whole.

#include "scanner/ProgressiveContinuation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>

#include "scanner/DecodeCheck.h"

#include "tools/fixtures/JpegEncoder.h"
#include "tools/fixtures/JpegFactory.h"
#include "tools/fixtures/PictureKinds.h"

namespace {

using fixtures::TPictureKind;
using TBytes = std::vector<uint8_t>;

// A scan of a photo: its header's marker, the first byte of its coded data, and the marker
// after that data.
struct TScanSpan {
  size_t Header = 0;
  size_t Data = 0;
  size_t End = 0;
  std::string Kind;  // "DC first", "DC refine", "AC first", "AC refine"
};

std::vector<TScanSpan> ScansOf(const TBytes& photo) {
  std::vector<TScanSpan> scans;
  size_t at = 2;
  while (at + 4 <= photo.size() && photo[at] == 0xFF && photo[at + 1] != 0xD9) {
    const size_t length = size_t(photo[at + 2]) << 8 | photo[at + 3];
    if (photo[at + 1] != 0xDA) {
      at += 2 + length;
      continue;
    }
    TScanSpan scan{at, at + 2 + length, at + 2 + length, ""};
    const size_t band = at + 5 + 2 * size_t(photo[at + 4]);
    scan.Kind = std::string(photo[band] == 0 ? "DC" : "AC") + (photo[band + 2] >> 4 ? " refine" : " first");
    while (!(photo[scan.End] == 0xFF && photo[scan.End + 1] != 0 && (photo[scan.End + 1] & 0xF8) != 0xD0))
      ++scan.End;
    scans.push_back(scan);
    at = scan.End;
  }
  return scans;
}

struct TPhotoCase {
  const char* Name;
  TPictureKind Picture;
  int Width, Height;
  fixtures::TJpegColour Colour;
  unsigned RestartInterval;
  int LumaSampling;  // 2: 4:2:0, 1: 4:4:4
  bool BandsOnly;
};

const TPhotoCase kPhotos[] = {
    {"colour 4:2:0", TPictureKind::Horizon, 320, 240, fixtures::TJpegColour::Rgb, 0, 2, false},
    {"noise 4:2:0", TPictureKind::Noise, 200, 152, fixtures::TJpegColour::Rgb, 0, 2, false},
    {"text 4:4:4 restarts", TPictureKind::Text, 240, 160, fixtures::TJpegColour::Rgb, 3, 1, false},
    {"smooth grey", TPictureKind::Smooth, 232, 176, fixtures::TJpegColour::Grayscale, 0, 2, false},
    {"stripes bands only", TPictureKind::Stripes, 240, 160, fixtures::TJpegColour::Rgb, 0, 2, true},
};

TBytes PhotoOf(const TPhotoCase& kind, unsigned seed) {
  fixtures::TEncodeOptions options;
  options.Quality = 88;
  options.Progressive = true;
  options.SpectralSelectionOnly = kind.BandsOnly;
  options.Colour = kind.Colour;
  options.RestartInterval = kind.RestartInterval;
  options.LumaHorizontal = options.LumaVertical = kind.LumaSampling;
  return fixtures::EncodeJpeg(
      fixtures::MakePictureOfKind(kind.Picture, kind.Width, kind.Height, seed), options);
}

// Right after the header, the first bytes, places spread over the data, its last bytes and
// right at its end.
std::vector<size_t> CutsIn(const TScanSpan& scan) {
  std::set<size_t> cuts{scan.Data, scan.End};
  for (size_t at = scan.Data; at < scan.End && at < scan.Data + 3; ++at) cuts.insert(at + 1);
  for (size_t at = scan.End; at > scan.Data && at + 3 > scan.End; --at) cuts.insert(at - 1);
  constexpr size_t kSpread = 24;
  for (size_t step = 1; step < kSpread; ++step)
    cuts.insert(scan.Data + (scan.End - scan.Data) * step / kSpread);
  return {cuts.begin(), cuts.end()};
}

TProgressiveContinuation::TRunFit FitOf(const TProgressiveContinuation& continuation,
                                        const TBytes& candidate) {
  return continuation.FitOf(candidate.data(), candidate.size());
}

std::string Described(const TProgressiveContinuation::TRunFit& fit) {
  return "fit " + std::to_string(int(fit.Fit)) + (fit.Faulty ? " faulty" : "") + ", left over " +
         std::to_string(fit.BytesLeftOver);
}

TBytes Joined(const TBytes& photo, size_t cut, const TBytes& candidate) {
  TBytes joined(photo.begin(), photo.begin() + ptrdiff_t(cut));
  joined.insert(joined.end(), candidate.begin(), candidate.end());
  return joined;
}

TEST(ProgressiveContinuation, ItsOwnRestFitsAtEveryCutOfEveryScanKind) {
  std::set<std::string> kindsSeen;
  for (const TPhotoCase& kind : kPhotos) {
    const TBytes photo = PhotoOf(kind, 1);
    for (const TScanSpan& scan : ScansOf(photo)) {
      for (const size_t cut : CutsIn(scan)) {
        const auto continuation = TProgressiveContinuation::FromFirstPiece(photo.data(), cut);
        ASSERT_TRUE(continuation) << kind.Name << ", " << scan.Kind << " scan, cut at " << cut;
        const TBytes rest(photo.begin() + ptrdiff_t(cut), photo.end());
        const auto fit = FitOf(*continuation, rest);
        EXPECT_EQ(fit.Fit, TDataFit::Fits)
            << kind.Name << ", " << scan.Kind << " scan, cut at " << cut << ": " << Described(fit);
        EXPECT_EQ(fit.BytesDecoded, int64_t(scan.End - cut));
        kindsSeen.insert(scan.Kind);
      }
    }
  }
  EXPECT_EQ(kindsSeen.size(), 4u);
}

// A photo small enough to cut at every byte of its coded data, with a restart marker every
// MCU and without: every place in an end-of-band run, between a marker's two bytes, right
// before and after each restart.
TEST(ProgressiveContinuation, ItsOwnRestFitsAtEveryByteOfASmallPhoto) {
  for (const unsigned restarts : {0u, 1u}) {
    const TPhotoCase kind{"small", TPictureKind::HardEdges, 48, 32, fixtures::TJpegColour::Rgb,
                          restarts, 2, false};
    const TBytes photo = PhotoOf(kind, 3);
    for (const TScanSpan& scan : ScansOf(photo)) {
      for (size_t cut = scan.Data; cut <= scan.End; ++cut) {
        const auto continuation = TProgressiveContinuation::FromFirstPiece(photo.data(), cut);
        ASSERT_TRUE(continuation) << "restarts " << restarts << ", cut at " << cut;
        const auto fit = FitOf(*continuation, TBytes(photo.begin() + ptrdiff_t(cut), photo.end()));
        EXPECT_EQ(fit.Fit, TDataFit::Fits) << "restarts " << restarts << ", " << scan.Kind
                                           << " scan, cut at " << cut << ": " << Described(fit);
      }
    }
  }
}

// The broken scan's rest, changed; the later scans follow it unchanged.
struct TCandidate {
  const char* Change;
  TBytes ScanRest;
};

std::vector<TCandidate> ChangedRests(const TBytes& photo, size_t cut, const TScanSpan& scan,
                                     const TBytes& other, std::mt19937& random) {
  const TBytes scanRest(photo.begin() + ptrdiff_t(cut), photo.begin() + ptrdiff_t(scan.End));
  std::vector<TCandidate> candidates{{"none", scanRest}};
  const auto add = [&](const char* change, TBytes rest) { candidates.push_back({change, std::move(rest)}); };
  for (const size_t count : {size_t{1}, size_t{2}, size_t{9}}) {
    for (const size_t from : {size_t{0}, scanRest.size() / 2, scanRest.size() - std::min(scanRest.size(), count + 1)}) {
      if (from + count <= scanRest.size()) {
        TBytes removed = scanRest;
        removed.erase(removed.begin() + ptrdiff_t(from), removed.begin() + ptrdiff_t(from + count));
        add("removed", removed);
      }
      TBytes inserted = scanRest;
      for (size_t n = 0; n < count; ++n)
        inserted.insert(inserted.begin() + ptrdiff_t(std::min(from, inserted.size())), uint8_t(random() % 0xFF));
      add("inserted", inserted);
    }
  }
  // Another photo's data of a scan of the same kind, from a few places to that scan's end.
  for (const TScanSpan& theirs : ScansOf(other)) {
    if (theirs.Kind != scan.Kind || theirs.End - theirs.Data < 4) continue;
    for (int part = 0; part < 4; ++part) {
      const size_t from = theirs.Data + (theirs.End - theirs.Data) * size_t(part) / 4;
      add("foreign", TBytes(other.begin() + ptrdiff_t(from), other.begin() + ptrdiff_t(theirs.End)));
    }
  }
  return candidates;
}

// A change to a scan's data changes which coefficients later refinements correct, and they
// then break: that is for the whole decode to find. The fit answers for the broken scan, so
// libjpeg is asked of the photo that ends with it, as a progressive photo may.
TEST(ProgressiveContinuation, AChangedRestNeverFitsUnlessTheWholeDecodeFindsTheScanWhole) {
  std::mt19937 random(7);
  std::map<std::string, std::pair<int, int>> ruledOut;  // by change: ruled out, tried
  for (const TPhotoCase& kind : kPhotos) {
    const TBytes photo = PhotoOf(kind, 1);
    const TBytes other = PhotoOf(kind, 2);
    for (const TScanSpan& scan : ScansOf(photo)) {
      const std::vector<size_t> cuts = CutsIn(scan);
      for (size_t pick = 0; pick < cuts.size(); pick += 4) {
        const size_t cut = cuts[pick];
        const auto continuation = TProgressiveContinuation::FromFirstPiece(photo.data(), cut);
        ASSERT_TRUE(continuation);
        for (const TCandidate& candidate : ChangedRests(photo, cut, scan, other, random)) {
          TBytes rest = candidate.ScanRest;
          rest.insert(rest.end(), photo.begin() + ptrdiff_t(scan.End), photo.end());
          const auto fit = FitOf(*continuation, rest);
          TBytes endingThere = candidate.ScanRest;
          endingThere.insert(endingThere.end(), {0xFF, 0xD9});
          const TBytes joined = Joined(photo, cut, endingThere);
          const bool whole = CheckDecoding(joined.data(), joined.size()).Whole;
          const std::string where = std::string(kind.Name) + ", " + scan.Kind + " scan, cut at " +
                                    std::to_string(cut) + ", " + candidate.Change;
          if (std::string(candidate.Change) == "none") {
            EXPECT_TRUE(whole && fit.Fit == TDataFit::Fits) << where;
            continue;
          }
          auto& [out, tried] = ruledOut[candidate.Change];
          ++tried;
          if (fit.Fit != TDataFit::Fits) ++out;
          EXPECT_TRUE(fit.Fit != TDataFit::Fits || whole) << where << ": fits, and libjpeg finds the scan broken";
        }
      }
    }
  }
  for (const auto& [change, counts] : ruledOut)
    std::printf("%-9s ruled out %5d of %5d\n", change.c_str(), counts.first, counts.second);
  const auto [foreignOut, foreignTried] = ruledOut["foreign"];
  EXPECT_GT(foreignOut * 100, foreignTried * 95) << "foreign data should nearly always be ruled out";
}

TEST(ProgressiveContinuation, TellsTooLongTooShortAndFaultsApart) {
  const TBytes photo = PhotoOf(kPhotos[0], 1);
  const std::vector<TScanSpan> scans = ScansOf(photo);
  const auto acScan = std::find_if(scans.begin() + 1, scans.end(), [](const TScanSpan& scan) {
    return scan.Kind == "AC first";
  });
  ASSERT_NE(acScan, scans.end());
  const TScanSpan& scan = *acScan;
  const size_t cut = (scan.Data + scan.End) / 2;
  const auto continuation = TProgressiveContinuation::FromFirstPiece(photo.data(), cut);
  ASSERT_TRUE(continuation);
  const TBytes rest(photo.begin() + ptrdiff_t(cut), photo.end());
  const size_t scanRest = scan.End - cut;

  TBytes longer = rest;  // data bytes before the next scan's marker
  longer.insert(longer.begin() + ptrdiff_t(scanRest), {0x12, 0x34, 0x56});
  const auto tooLong = FitOf(*continuation, longer);
  EXPECT_EQ(tooLong.Fit, TDataFit::TooLong);
  EXPECT_EQ(tooLong.BytesLeftOver, 3);

  TBytes shorter(rest.begin(), rest.begin() + ptrdiff_t(scanRest / 2));  // then an EOI
  shorter.insert(shorter.end(), {0xFF, 0xD9});
  EXPECT_EQ(FitOf(*continuation, shorter).Fit, TDataFit::TooShort);

  TBytes newPhoto = shorter;  // a marker that no scan's data meets
  newPhoto.back() = 0xD8;
  EXPECT_TRUE(FitOf(*continuation, newPhoto).Faulty);

  const TBytes cutShort(rest.begin(), rest.begin() + ptrdiff_t(scanRest / 2));
  const auto unknown = FitOf(*continuation, cutShort);
  EXPECT_EQ(unknown.Fit, TDataFit::Unknown);
  EXPECT_FALSE(unknown.Faulty);

  TBytes fill = rest;  // fill bytes before the marker are no data
  fill.insert(fill.begin() + ptrdiff_t(scanRest), {0xFF, 0xFF});
  EXPECT_EQ(FitOf(*continuation, fill).Fit, TDataFit::Fits);

  TBytes ones;  // no table holds a code of all ones
  for (int n = 0; n < 4096; ++n) ones.insert(ones.end(), {0xFF, 0x00});
  EXPECT_TRUE(FitOf(*continuation, ones).Faulty);
}

TEST(ProgressiveContinuation, RestartMarkersMustComeInTheirSequence) {
  const TPhotoCase& kind = kPhotos[2];
  ASSERT_GT(kind.RestartInterval, 0u);
  const TBytes photo = PhotoOf(kind, 1);
  for (const TScanSpan& scan : ScansOf(photo)) {
    size_t marker = scan.Data + (scan.End - scan.Data) / 2;
    while (marker < scan.End && !(photo[marker] == 0xFF && (photo[marker + 1] & 0xF8) == 0xD0)) ++marker;
    if (marker >= scan.End) continue;
    const size_t cut = std::max(scan.Data, marker - 1);
    const auto continuation = TProgressiveContinuation::FromFirstPiece(photo.data(), cut);
    ASSERT_TRUE(continuation);
    TBytes renumbered(photo.begin() + ptrdiff_t(cut), photo.end());
    uint8_t& number = renumbered[marker + 1 - cut];
    number = uint8_t(0xD0 | ((number + 1) & 7));
    EXPECT_TRUE(FitOf(*continuation, renumbered).Faulty) << scan.Kind << " scan";
  }
}

// The history a refinement needs is a bit per coefficient of each block, and only of the
// broken scan's component from the break on.
TEST(ProgressiveContinuation, KeepsOnlyTheBitsARefinementNeeds) {
  const TPhotoCase kind{"large", TPictureKind::Noise, 1600, 1200, fixtures::TJpegColour::Rgb, 0, 2, false};
  const TBytes photo = PhotoOf(kind, 1);
  const std::vector<TScanSpan> scans = ScansOf(photo);
  const auto refinement = std::find_if(scans.begin(), scans.end(), [](const TScanSpan& scan) {
    return scan.Kind == "AC refine";
  });
  ASSERT_NE(refinement, scans.end());
  const size_t lumaBlocks = (1600 / 8) * (1200 / 8);
  const auto atStart = TProgressiveContinuation::FromFirstPiece(photo.data(), refinement->Data);
  const auto halfWay =
      TProgressiveContinuation::FromFirstPiece(photo.data(), (refinement->Data + refinement->End) / 2);
  ASSERT_TRUE(atStart && halfWay);
  EXPECT_GT(atStart->HistoryBytes(), 0u);
  EXPECT_LE(atStart->HistoryBytes(), lumaBlocks * 8);
  EXPECT_LT(halfWay->HistoryBytes(), atStart->HistoryBytes());
  const auto inFirstScan = TProgressiveContinuation::FromFirstPiece(photo.data(), scans[0].Data + 10);
  ASSERT_TRUE(inFirstScan);
  EXPECT_EQ(inFirstScan->HistoryBytes(), 0u);
}

TEST(ProgressiveContinuation, NoneWhereTheFirstPieceCannotBeCarriedOn) {
  const TBytes photo = PhotoOf(kPhotos[0], 1);
  const std::vector<TScanSpan> scans = ScansOf(photo);
  const TBytes baseline = fixtures::MakeJpeg({fixtures::TJpegKind::Jfif, 320, 240, 1, 90});
  TBytes corrupt = photo;  // an earlier scan's data meets a marker out of place
  corrupt[scans[1].Data + 5] = 0xFF;
  corrupt[scans[1].Data + 6] = 0xD8;
  TBytes huge = photo;  // a frame of 8000 x 7000: kept as it lies, never tried at a join
  for (size_t at = 2; at + 8 < huge.size(); ++at) {
    if (huge[at] == 0xFF && huge[at + 1] == 0xC2) {
      huge[at + 5] = 7000 >> 8, huge[at + 6] = 7000 & 0xFF, huge[at + 7] = 8000 >> 8, huge[at + 8] = 8000 & 0xFF;
      break;
    }
  }
  TBytes extraneous = photo;  // data bytes after an earlier scan's last block
  extraneous.insert(extraneous.begin() + ptrdiff_t(scans[1].End), {0x11, 0x22});
  // Only where the photo's own data faults before the break can no rest make it whole.
  const struct {
    const char* Why;
    const TBytes& Bytes;
    size_t Cut;
    bool FaultsBeforeBreak;
  } cases[] = {
      {"a baseline photo", baseline, baseline.size() / 2, false},
      {"a break in a scan's header", photo, scans[2].Header + 5, false},
      {"a break in the header after a scan", photo, scans[1].End + 3, false},
      {"the whole photo", photo, photo.size(), false},
      {"an earlier scan broken", corrupt, scans[2].Data + 20, true},
      {"data left after an earlier scan", extraneous, scans[2].Data + 22, true},
      {"no photo start", photo, 1, false},
      {"more pixels than a join is tried at", huge, scans[0].Data + 20, false},
  };
  for (const auto& [why, bytes, cut, faultsBeforeBreak] : cases) {
    bool faults = !faultsBeforeBreak;
    EXPECT_FALSE(TProgressiveContinuation::FromFirstPiece(bytes.data(), cut, &faults)) << why;
    EXPECT_EQ(faults, faultsBeforeBreak) << why;
  }
}

}  // namespace
