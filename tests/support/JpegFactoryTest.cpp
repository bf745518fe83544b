// The fixture photos must be real JPEGs that libjpeg decodes, laid out as each kind promises,
// because the scanner's tests rely on where their FF D9 pairs lie.

#include "tests/support/JpegDecode.h"
#include "tools/fixtures/JpegFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace fixtures {
namespace {

struct TSegment {
  uint8_t Marker;
  size_t Offset;  // of the 0xFF
  size_t Length;  // whole segment, marker included
};

// The marker segments from the one after SOI up to and including SOS.
std::vector<TSegment> HeaderSegments(const std::vector<uint8_t>& jpeg) {
  // The walk starts at 2, just past SOI.
  std::vector<TSegment> segments;
  size_t pos = 2;
  // Stops at fewer than four bytes or a non-0xFF byte where a marker should be. A broken chain
  // therefore ends the list early, and the tests' SOS check catches it.
  while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF) {
    // The length field counts itself but not the two marker bytes; a field of 16 gives a segment
    // of 18 bytes.
    const size_t length = 2 + (size_t(jpeg[pos + 2]) << 8 | jpeg[pos + 3]);
    segments.push_back({jpeg[pos + 1], pos, length});
    // Stopping at SOS keeps the entropy-coded scan data from being read as segments.
    if (jpeg[pos + 1] == 0xDA) break;
    pos += length;
  }
  return segments;
}

std::optional<size_t> FindPair(const std::vector<uint8_t>& bytes, uint8_t second, size_t from,
                               size_t to) {
  // Only pairs lying wholly inside [from, to) are found, since i + 1 must stay below to.
  for (size_t i = from; i + 1 < to; ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == second) return i;
  return std::nullopt;
}

bool StartsWith(const std::vector<uint8_t>& bytes, size_t at, std::string_view text) {
  return at + text.size() <= bytes.size() &&
         std::memcmp(bytes.data() + at, text.data(), text.size()) == 0;
}

struct TKindLayout {
  TJpegKind Kind;
  uint8_t MarkerAfterSoi;
  // The header segment that holds an FF D9 pair: its marker and which of that marker's
  // segments it is (0 for the first). Marker 0 when no header segment holds one.
  uint8_t SegmentWithEoi;
  int SegmentOrdinal;
  std::string_view Identifier;  // how that segment's payload starts
};

// One row per kind. Identifiers that contain NUL bytes give their lengths explicitly so that the
// NULs are compared too. SecondApp1's holder is its second APP1, the XMP one, while MultiPicture's
// is the Exif APP1 with its thumbnail.
const TKindLayout KindLayouts[] = {
    {TJpegKind::Jfif, 0xE0, 0, 0, ""},
    {TJpegKind::ExifWithThumbnail, 0xE1, 0xE1, 0, std::string_view("Exif\0\0", 6)},
    {TJpegKind::SecondApp1, 0xE1, 0xE1, 1, std::string_view("http://ns.adobe.com/xap/1.0/\0", 29)},
    {TJpegKind::IccProfileWithEoi, 0xE0, 0xE2, 0, std::string_view("ICC_PROFILE\0", 12)},
    {TJpegKind::PhotoshopThumbnail, 0xE0, 0xED, 0, std::string_view("Photoshop 3.0\0", 14)},
    {TJpegKind::Progressive, 0xE0, 0, 0, ""},
    {TJpegKind::RestartMarkers, 0xE0, 0, 0, ""},
    {TJpegKind::CommentFirst, 0xFE, 0, 0, ""},
    {TJpegKind::MultiPicture, 0xE1, 0xE1, 0, std::string_view("Exif\0\0", 6)},
    {TJpegKind::DqtFirst, 0xDB, 0, 0, ""},
};

uint32_t BigEndian32(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 |
         bytes[at + 3];
}

struct TMpImage {
  size_t Start;  // in the file
  size_t Size;
};

// The images that the APP2 "MPF" index of a multi-picture fixture lists, in its order.
std::vector<TMpImage> MpImages(const std::vector<uint8_t>& jpeg) {
  const std::vector<TSegment> segments = HeaderSegments(jpeg);
  const auto mpf = std::find_if(segments.begin(), segments.end(), [&](const TSegment& s) {
    // The identifier starts 4 bytes into the segment, after the marker and length; the 6 bytes
    // cover "MPF\0" and the byte-order mark.
    return s.Marker == 0xE2 && StartsWith(jpeg, s.Offset + 4, std::string_view("MPF\0MM", 6));
  });
  if (mpf == segments.end()) return {};
  // MP offsets count from the byte-order mark, 8 bytes into the segment.
  const size_t header = mpf->Offset + 8;
  // The MP header's second word is the index IFD's offset from the byte-order mark.
  const size_t ifd = header + BigEndian32(jpeg, header + 4);
  // Skips the 2-byte field count and the two 12-byte fields before MPEntry, which are version and
  // NumberOfImages. This relies on the field order MakeMpfSegment writes.
  const size_t entry = ifd + 2 + 2 * 12;  // the third field: MPEntry
  EXPECT_EQ(jpeg[entry], 0xB0);
  EXPECT_EQ(jpeg[entry + 1], 0x02);
  // MPEntry's data does not fit in the field. So bytes 4..7 of the field hold its byte count, 16
  // per image, and bytes 8..11 hold its offset from the byte-order mark.
  const size_t list = header + BigEndian32(jpeg, entry + 8);
  std::vector<TMpImage> images;
  for (size_t at = list; at < list + BigEndian32(jpeg, entry + 4); at += 16) {
    const uint32_t offset = BigEndian32(jpeg, at + 8);
    // The primary's offset is written as 0 and means the start of the file; any other offset
    // counts from the byte-order mark.
    images.push_back({offset == 0 ? 0 : header + offset, BigEndian32(jpeg, at + 4)});
  }
  return images;
}

// Where the first image of the file ends: the primary image of a multi-picture file, else
// the file.
size_t FirstImageEnd(const std::vector<uint8_t>& jpeg, TJpegKind kind) {
  // The primary starts at byte 0, so its size is also where it ends.
  return kind == TJpegKind::MultiPicture ? MpImages(jpeg).at(0).Size : jpeg.size();
}

class JpegFactoryKinds : public testing::TestWithParam<TKindLayout> {};

TEST_P(JpegFactoryKinds, DecodesWithTheRecipeSize) {
  const std::vector<uint8_t> jpeg =
      MakeJpeg({.Kind = GetParam().Kind, .Width = 120, .Height = 70, .Seed = 7});
  const TDecodeResult decoded = DecodeJpeg(jpeg);
  EXPECT_TRUE(decoded.Ok) << decoded.Error << ", warnings " << decoded.Warnings;
  EXPECT_EQ(decoded.Width, 120);
  EXPECT_EQ(decoded.Height, 70);
}

TEST_P(JpegFactoryKinds, StartsWithTheSignatureAndEndsWithEoi) {
  const std::vector<uint8_t> jpeg = MakeJpeg({.Kind = GetParam().Kind});
  ASSERT_GT(jpeg.size(), 4u);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  EXPECT_EQ(jpeg[2], 0xFF);
  // The marker right after SOI tells the kinds apart, for example COM for CommentFirst and DQT for
  // DqtFirst.
  EXPECT_EQ(jpeg[3], GetParam().MarkerAfterSoi);
  // For MultiPicture, the final EOI is the appended preview's, not the primary's.
  EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
  EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);
}

TEST_P(JpegFactoryKinds, HoldsFfD9InsideAHeaderSegmentOnlyWhereTheKindSaysSo) {
  const TKindLayout& layout = GetParam();
  const std::vector<uint8_t> jpeg = MakeJpeg({.Kind = layout.Kind, .Seed = 3});
  const std::vector<TSegment> segments = HeaderSegments(jpeg);
  ASSERT_FALSE(segments.empty());
  ASSERT_EQ(segments.back().Marker, 0xDA) << "the segments up to SOS must chain by their lengths";

  const size_t firstEnd = FirstImageEnd(jpeg, layout.Kind);
  if (layout.SegmentWithEoi == 0) {
    // With no header segment holding the pair, the first FF D9 in the first image must be that
    // image's own EOI, two bytes before its end.
    EXPECT_EQ(FindPair(jpeg, 0xD9, 0, firstEnd), firstEnd - 2) << "the only FF D9 is the final EOI";
    return;
  }
  std::vector<TSegment> candidates;
  std::copy_if(segments.begin(), segments.end(), std::back_inserter(candidates),
               [&](const TSegment& s) { return s.Marker == layout.SegmentWithEoi; });
  // SegmentOrdinal picks among segments of the same marker, so there must be more than that many
  // of them.
  ASSERT_GT(candidates.size(), size_t(layout.SegmentOrdinal));
  const TSegment& holder = candidates[layout.SegmentOrdinal];
  EXPECT_TRUE(StartsWith(jpeg, holder.Offset + 4, layout.Identifier));
  // The search starts after the marker and length bytes, so only the payload is checked.
  EXPECT_TRUE(FindPair(jpeg, 0xD9, holder.Offset + 4, holder.Offset + holder.Length).has_value());
  // Past the segment that holds it, the first FF D9 is the photo's own EOI.
  EXPECT_EQ(FindPair(jpeg, 0xD9, holder.Offset + holder.Length, jpeg.size()), firstEnd - 2);
}

TEST_P(JpegFactoryKinds, SameRecipeGivesSameBytesAndSeedsDiffer) {
  const TJpegKind kind = GetParam().Kind;
  // Equal seeds must give equal bytes, and seeds 5 and 6 must differ for every kind.
  EXPECT_EQ(MakeJpeg({.Kind = kind, .Seed = 5}), MakeJpeg({.Kind = kind, .Seed = 5}));
  EXPECT_NE(MakeJpeg({.Kind = kind, .Seed = 5}), MakeJpeg({.Kind = kind, .Seed = 6}));
}

INSTANTIATE_TEST_SUITE_P(AllKinds, JpegFactoryKinds, testing::ValuesIn(KindLayouts),
                         [](const auto& info) {
                           // Each case is named after its kind, one per row of KindLayouts.
                           return std::string(JpegKindName(info.param.Kind));
                         });

TEST(JpegFactory, EveryKindHasALayoutCase) {
  // A kind added to AllJpegKinds without a row in KindLayouts would otherwise never reach the
  // parameterised tests.
  for (TJpegKind kind : AllJpegKinds)
    EXPECT_TRUE(std::any_of(std::begin(KindLayouts), std::end(KindLayouts),
                            [&](const TKindLayout& layout) { return layout.Kind == kind; }))
        << JpegKindName(kind);
}

TEST(JpegFactory, MultiPictureIndexListsThePrimaryAndItsPreviewAfterIt) {
  const std::vector<uint8_t> jpeg =
      MakeJpeg({.Kind = TJpegKind::MultiPicture, .Width = 200, .Height = 150});
  const std::vector<TMpImage> images = MpImages(jpeg);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].Start, 0u);
  EXPECT_EQ(images[1].Start, images[0].Size) << "the preview follows the primary's EOI";
  // The preview must end the file, so nothing follows its EOI.
  EXPECT_EQ(images[1].Start + images[1].Size, jpeg.size());
  const TDecodeResult primary =
      DecodeJpeg({jpeg.begin(), jpeg.begin() + ptrdiff_t(images[0].Size)});
  EXPECT_TRUE(primary.Ok) << primary.Error;
  EXPECT_EQ(primary.Width, 200);
  const TDecodeResult preview = DecodeJpeg({jpeg.begin() + ptrdiff_t(images[1].Start), jpeg.end()});
  EXPECT_TRUE(preview.Ok) << preview.Error;
  // The 200x150 primary halved gives 100x75.
  EXPECT_EQ(preview.Width, 100);
  EXPECT_EQ(preview.Height, 75);
}

TEST(JpegFactory, ExifThumbnailIsWhereIfd1PointsAndDecodes) {
  const std::vector<uint8_t> jpeg = MakeJpeg({.Kind = TJpegKind::ExifWithThumbnail});
  const TSegment app1 = HeaderSegments(jpeg).front();
  // Skips the marker, the length and the 6 bytes of "Exif\0\0" to the TIFF header, which Exif
  // offsets count from.
  const size_t tiff = app1.Offset + 4 + 6;
  ASSERT_TRUE(StartsWith(jpeg, tiff, "MM"));
  // IFD1 holds Compression, JPEGInterchangeFormat and JPEGInterchangeFormatLength.
  const size_t ifd1 = tiff + BigEndian32(jpeg, tiff + 8 + 2 + 12);
  // Past IFD1's count and its Compression entry, 8 more bytes skip the tag, type and count of
  // JPEGInterchangeFormat to reach its value, an offset from the TIFF header.
  const size_t start = tiff + BigEndian32(jpeg, ifd1 + 2 + 12 + 8);
  // JPEGInterchangeFormatLength is IFD1's third entry, 24 bytes past the count, and its value
  // starts 8 bytes into that entry.
  const size_t length = BigEndian32(jpeg, ifd1 + 2 + 24 + 8);
  ASSERT_EQ(start + length, app1.Offset + app1.Length) << "the thumbnail closes the APP1 segment";
  const TDecodeResult thumbnail = DecodeJpeg({jpeg.begin() + start, jpeg.begin() + start + length});
  EXPECT_TRUE(thumbnail.Ok) << thumbnail.Error;
  // 80 is the factory's thumbnail width.
  EXPECT_EQ(thumbnail.Width, 80);
}

TEST(JpegFactory, PhotoshopThumbnailDecodes) {
  const std::vector<uint8_t> jpeg = MakeJpeg({.Kind = TJpegKind::PhotoshopThumbnail});
  // Index 1, because the JFIF APP0 comes first.
  const TSegment app13 = HeaderSegments(jpeg)[1];
  ASSERT_EQ(app13.Marker, 0xED);
  // Skips the marker, the length and the 14-byte identifier to the first resource.
  const size_t resource = app13.Offset + 4 + 14;
  ASSERT_TRUE(StartsWith(jpeg, resource, "8BIM\x04\x0C"));
  // The resource size follows "8BIM", the 2-byte ID and the 2-byte empty name.
  const size_t size = BigEndian32(jpeg, resource + 8);
  // Image data begins after the 4-byte size; the thumbnail follows the 28-byte header that opens
  // it.
  const size_t thumbnailStart = resource + 12 + 28;
  const TDecodeResult thumbnail =
      DecodeJpeg({jpeg.begin() + thumbnailStart, jpeg.begin() + resource + 12 + size});
  EXPECT_TRUE(thumbnail.Ok) << thumbnail.Error;
  // 60 is the factory's thumbnail height.
  EXPECT_EQ(thumbnail.Height, 60);
}

TEST(JpegFactory, ProgressiveUsesAProgressiveFrame) {
  const std::vector<uint8_t> jpeg = MakeJpeg({.Kind = TJpegKind::Progressive});
  const std::vector<TSegment> segments = HeaderSegments(jpeg);
  // 0xC2 is SOF2, the progressive frame header.
  EXPECT_TRUE(std::any_of(segments.begin(), segments.end(),
                          [](const TSegment& s) { return s.Marker == 0xC2; }));
}

TEST(JpegFactory, RestartMarkersCycleThroughAllEight) {
  const std::vector<uint8_t> jpeg = MakeJpeg({.Kind = TJpegKind::RestartMarkers});
  // The default 64x48 photo must hold enough MCUs for the restart numbers to reach RST7.
  for (uint8_t marker = 0xD0; marker <= 0xD7; ++marker)
    EXPECT_TRUE(FindPair(jpeg, marker, 0, jpeg.size()).has_value()) << "RST" << marker - 0xD0;
}

TEST(JpegFactory, DecodeReportsATruncatedPhoto) {
  std::vector<uint8_t> jpeg = MakeJpeg({.Width = 200, .Height = 150});
  // Halving cuts away the end of the scan data and the EOI, which the decoder must report as a
  // failure.
  jpeg.resize(jpeg.size() / 2);
  EXPECT_FALSE(DecodeJpeg(jpeg).Ok);
}

TEST(JpegFactory, MakesLargePhotosOfAtLeastTheAskedSize) {
  for (TJpegKind kind : {TJpegKind::Jfif, TJpegKind::MultiPicture, TJpegKind::DqtFirst}) {
    for (size_t asked : {size_t(100'000), size_t(1'500'000)}) {
      const std::vector<uint8_t> jpeg = MakeJpegAtLeast(asked, 4, kind);
      EXPECT_GE(jpeg.size(), asked) << JpegKindName(kind);
      // The upper bound, 20% above the asked size, checks that the size estimate does not
      // overshoot by much.
      EXPECT_LT(jpeg.size(), asked + asked / 5) << JpegKindName(kind);
      EXPECT_TRUE(DecodeJpeg(jpeg).Ok) << JpegKindName(kind);
    }
  }
}

}  // namespace
}  // namespace fixtures
