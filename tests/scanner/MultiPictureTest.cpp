// Multi-picture files (a primary image whose APP2 "MPF" index lists images appended after its
// EOI) are found whole when the index checks out, and as the walk delimits them otherwise;
// and the wider start of a photo that the headless tool may ask for.

#include <gtest/gtest.h>

#include "ScanFixture.h"
#include "scanner/FileIO.h"
#include "scanner/StoredForm.h"

namespace {

using fixtures::FindsOf;
using fixtures::ScanTest;
using fixtures::TFind;

constexpr int64_t kBound = 0x1400000;
constexpr int32_t kSector = 512;

using TBytes = std::vector<uint8_t>;

TBytes Concat(std::initializer_list<TBytes> parts) {
  TBytes all;
  for (const TBytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A marker segment: FF, code, big-endian length (which counts itself), payload.
TBytes Segment(uint8_t code, const TBytes& payload) {
  const size_t length = payload.size() + 2;
  return Concat(
      {{0xFF, code, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)}, payload});
}

const TBytes kSoi = {0xFF, 0xD8};
const TBytes kEoi = {0xFF, 0xD9};
const TBytes kScan =
    Concat({Segment(0xDA, {1, 1, 0, 0, 63, 0}), {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56, 0x78}});
const TBytes kJfif = Segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
// An Exif segment whose thumbnail holds SOI and EOI, as a camera's does.
const TBytes kExif =
    Segment(0xE1, {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0xFF, 0xD8, 0xFF, 0xD9, 7});

// Values of an MP index in its byte order.
class TIndexWriter {
 public:
  explicit TIndexWriter(bool bigEndian) : BigEndian(bigEndian) {}
  void U16(uint32_t value) {
    const uint8_t high = static_cast<uint8_t>(value >> 8);
    const uint8_t low = static_cast<uint8_t>(value);
    Append(BigEndian ? TBytes{high, low} : TBytes{low, high});
  }
  void U32(uint32_t value) {
    U16(BigEndian ? value >> 16 : value & 0xFFFF);
    U16(BigEndian ? value & 0xFFFF : value >> 16);
  }
  void Append(const TBytes& more) { Bytes.insert(Bytes.end(), more.begin(), more.end()); }
  TBytes Bytes;

 private:
  bool BigEndian;
};

struct TListed {
  uint32_t Size;
  uint32_t Offset;
};

struct TIndexShape {
  char ByteOrder = 'M';
  bool WithEntries = true;  // false: the MP Index IFD has no fields at all
  bool WithImages = true;   // false: its MPEntry field lists no image
};

// APP2 "MPF\0": MP header, MP Index IFD (version, number of images, MPEntry), the entries.
TBytes MpfSegment(const TIndexShape& shape, const std::vector<TListed>& images) {
  TIndexWriter out(shape.ByteOrder != 'I');
  out.Append({'M', 'P', 'F', 0, static_cast<uint8_t>(shape.ByteOrder),
              static_cast<uint8_t>(shape.ByteOrder)});
  out.U16(42);
  out.U32(8);
  const uint32_t fields = shape.WithEntries ? 3 : 0;
  const uint32_t listAt = 8 + 2 + fields * 12 + 4;
  const uint32_t listed = shape.WithImages ? static_cast<uint32_t>(images.size()) : 0;
  out.U16(fields);
  if (shape.WithEntries) {
    out.U16(0xB000), out.U16(7), out.U32(4), out.Append({'0', '1', '0', '0'});
    out.U16(0xB001), out.U16(4), out.U32(1), out.U32(listed);
    out.U16(0xB002), out.U16(7), out.U32(16 * listed), out.U32(listAt);
  }
  out.U32(0);  // no attribute IFD
  for (size_t i = 0; i < listed; ++i) {
    out.U32(i == 0 ? 0x20030000 : 0x00010002);  // primary; large preview
    out.U32(images[i].Size);
    out.U32(images[i].Offset);
    out.U32(0);
  }
  return Segment(0xE2, out.Bytes);
}

// Where the APP2 segment after SOI and the Exif segment has its MP header: past its marker,
// length and identifier.
size_t MpHeaderAt() {
  return kSoi.size() + kExif.size() + 8;
}

// A primary image of `fill` bytes of scan data, listing itself and one image at `previewAt`
// (bytes from the primary's first byte) of `previewSize` bytes.
TBytes Primary(const TIndexShape& shape, size_t fill, int64_t previewAt, uint32_t previewSize) {
  const TBytes tail = Concat({kScan, TBytes(fill, 0x5A), kEoi});
  const size_t mpfSize = MpfSegment(shape, {{0, 0}, {0, 0}}).size();
  const uint32_t primarySize =
      static_cast<uint32_t>(kSoi.size() + kExif.size() + mpfSize + tail.size());
  const uint32_t offset = static_cast<uint32_t>(previewAt - static_cast<int64_t>(MpHeaderAt()));
  return Concat({kSoi, kExif, MpfSegment(shape, {{primarySize, 0}, {previewSize, offset}}), tail});
}

// A preview image of `size` bytes, SOI to EOI.
TBytes Preview(size_t size) {
  TBytes preview = Concat({kSoi, kJfif, kScan});
  preview.resize(size - 2, 0x3C);
  return Concat({preview, kEoi});
}

enum class TPlace { AfterPrimary, EndingAtBound, EndingPastBound };

struct TIndexCase {
  const char* What;
  TIndexShape Shape;
  TPlace Place = TPlace::AfterPrimary;
  int32_t ListedOffsetError = 0;  // added to the preview's listed offset
  int32_t ListedSizeError = 0;    // added to the preview's listed size
  bool Whole = false;             // found with its preview; else as the walk delimits it
};

void PrintTo(const TIndexCase& c, std::ostream* out) {
  *out << c.What;
}

class MultiPictureIndex : public ScanTest, public ::testing::WithParamInterface<TIndexCase> {};

TEST_P(MultiPictureIndex, DecidesWhereTheFindEnds) {
  const TIndexCase& c = GetParam();
  constexpr int64_t kStart = kSector;
  constexpr size_t kPreviewSize = 3000;
  const size_t primarySize = Primary(c.Shape, 700, 0, 0).size();
  int64_t previewAt = static_cast<int64_t>(primarySize);
  // Bounded as the walk is: the last EOI's first byte within the bound.
  if (c.Place == TPlace::EndingAtBound) previewAt = kBound + 1 - static_cast<int64_t>(kPreviewSize);
  if (c.Place == TPlace::EndingPastBound)
    previewAt = kBound + 2 - static_cast<int64_t>(kPreviewSize);
  const TBytes primary = Primary(c.Shape, 700, previewAt + c.ListedOffsetError,
                                 static_cast<uint32_t>(kPreviewSize + c.ListedSizeError));
  ASSERT_EQ(primary.size(), primarySize);

  const TRecoveredFiles found =
      ScanMemory(kBound + 2 * kSector * 64, kSector,
                 {{kStart, primary}, {kStart + previewAt, Preview(kPreviewSize)}});
  ASSERT_FALSE(found.empty());
  const uint32_t expected =
      static_cast<uint32_t>(c.Whole ? previewAt + static_cast<int64_t>(kPreviewSize) : primarySize);
  EXPECT_EQ(FindsOf(found).front(), (TFind{kStart, expected}));
}

const TIndexCase kIndexCases[] = {
    {"a big-endian index", {'M'}, TPlace::AfterPrimary, 0, 0, true},
    {"a little-endian index", {'I'}, TPlace::AfterPrimary, 0, 0, true},
    {"an image ending where the walk's bound allows", {'M'}, TPlace::EndingAtBound, 0, 0, true},
    {"an image ending one byte past the bound", {'M'}, TPlace::EndingPastBound},
    {"a bad byte order", {'X'}},
    {"an index without fields", {'M', false}},
    {"an index that lists no image", {'M', true, false}},
    {"a size one byte short of the EOI", {'M'}, TPlace::AfterPrimary, 0, -1},
    {"a size one byte past the EOI", {'M'}, TPlace::AfterPrimary, 0, 1},
    {"an offset that misses the SOI", {'M'}, TPlace::AfterPrimary, 2, 0},
    {"an offset inside the primary image", {'M'}, TPlace::AfterPrimary, -20, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, MultiPictureIndex, ::testing::ValuesIn(kIndexCases));

TEST_F(ScanTest, AMultiPicturePhotoIsStoredWholeAndAPhotoInTheNextSectorIsFound) {
  // The preview begins at a sector start of its own: it is part of the find, not a find.
  const size_t primarySize = Primary({}, 0, 0, 0).size();
  const size_t fill = 2 * kSector - primarySize;
  const TBytes primary = Primary({}, fill, 2 * kSector, 1500);
  ASSERT_EQ(primary.size(), size_t{2 * kSector});
  const TBytes photo = Concat({primary, Preview(1500)});
  const int64_t next = kSector + (static_cast<int64_t>(photo.size()) / kSector + 1) * kSector;
  const TBytes other = Concat({kSoi, kJfif, kScan, kEoi});

  const TRecoveredFiles found =
      ScanMemory(64 * kSector, kSector, {{kSector, photo}, {next, other}});
  ASSERT_EQ(FindsOf(found), (std::vector<TFind>{{kSector, static_cast<uint32_t>(photo.size())},
                                                {next, static_cast<uint32_t>(other.size())}}));
  TBuffData stored = ReadWholeFile(found[0].FileName);
  FlipTopBits(stored.data(), stored.size());
  EXPECT_EQ(stored, photo);
}

// An index that lists the next photos as one of its images, as a crafted or damaged one can:
// each is a photo of its own.
TEST_F(ScanTest, AnIndexWhoseImageWouldSwallowTheNextPhotosIsNotFollowed) {
  const TBytes other = Concat({kSoi, kJfif, kScan, TBytes(300, 0x5A), kEoi});
  const int64_t first = 4 * kSector;  // the photos after the primary one, a sector apart
  const int64_t last = first + 2 * kSector;
  const auto span = static_cast<uint32_t>(last + other.size() - first);
  const TBytes primary = Primary({}, 700, first - kSector, span);
  ASSERT_LT(primary.size(), size_t{3 * kSector});

  const TRecoveredFiles found = ScanMemory(
      64 * kSector, kSector,
      {{kSector, primary}, {first, other}, {first + kSector, other}, {last, other}});
  const auto size = static_cast<uint32_t>(other.size());
  EXPECT_EQ(FindsOf(found),
            (std::vector<TFind>{{kSector, static_cast<uint32_t>(primary.size())},
                                {first, size},
                                {first + kSector, size},
                                {last, size}}));
}

TEST_F(ScanTest, APhotoThatRanIntoTheNextOneIsNotWidenedByItsIndex) {
  // The primary's scan data is cut short by the next photo at sector 3: the find ends where
  // the next photo begins, and the index, which lists a preview after that, is not followed.
  TBytes primary = Primary({}, 0, 4 * kSector, 1000);
  primary.resize(primary.size() - 2);
  primary.resize(2 * kSector, 0x5A);
  const TBytes next = Concat({kSoi, kJfif, kScan, kEoi});
  const TRecoveredFiles found =
      ScanMemory(64 * kSector, kSector,
                 {{kSector, primary}, {3 * kSector, next}, {5 * kSector, Preview(1000)}});
  EXPECT_EQ(FindsOf(found), (std::vector<TFind>{{kSector, 2 * kSector},
                                                {3 * kSector, static_cast<uint32_t>(next.size())},
                                                {5 * kSector, 1000}}));
}

// SOI followed by each marker that may begin a header, and by some that may not.
TEST_F(ScanTest, AnyJpegStartTakesEveryHeaderMarkerOnlyWhenAskedFor) {
  const uint8_t headerMarkers[] = {0xC0, 0xC1, 0xC2, 0xC4, 0xCF, 0xDB, 0xDD,
                                   0xE0, 0xE1, 0xE2, 0xED, 0xEF, 0xFE};
  const uint8_t otherMarkers[] = {0xC8, 0xCC, 0xD8, 0xD9, 0xDA, 0xDC, 0xF0, 0x00};
  std::vector<std::pair<int64_t, TBytes>> placed;
  std::vector<TFind> signatureOnly;
  std::vector<TFind> anyStart;
  int64_t sector = 1;
  for (const uint8_t code : headerMarkers) {
    // An APP1 segment is skipped by its length, whatever started the photo.
    const TBytes photo = code == 0xE1
                             ? TBytes{0xFF, 0xD8, 0xFF, code, 0, 4, 0xFF, 0xD9, 0, 0, 0xFF, 0xD9}
                             : TBytes{0xFF, 0xD8, 0xFF, code, 0, 4, 0xFF, 0xD9};
    placed.push_back({sector * kSector, photo});
    anyStart.push_back({sector * kSector, static_cast<uint32_t>(photo.size())});
    if (code == 0xE0 || code == 0xE1 || code == 0xFE) signatureOnly.push_back(anyStart.back());
    ++sector;
  }
  for (const uint8_t code : otherMarkers) {
    placed.push_back({sector++ * kSector, {0xFF, 0xD8, 0xFF, code, 0, 4, 0xFF, 0xD9}});
  }

  EXPECT_EQ(FindsOf(ScanMemory(64 * kSector, kSector, placed)), signatureOnly);
  AnyJpegStart = true;
  EXPECT_EQ(FindsOf(ScanMemory(64 * kSector, kSector, placed)), anyStart);
}

TEST_F(ScanTest, WithAnyJpegStartAThumbnailInsideAPhotoIsNeverReportedAlone) {
  // A thumbnail that starts with DQT at sector 2, inside the photo's APP1 segment.
  TBytes app1Payload(1000, 0x11);
  const size_t thumbnailAt = 2 * kSector - kSector - 6;  // payload offset of sector 2's first byte
  const TBytes thumbnail = Concat({kSoi, Segment(0xDB, TBytes(65, 1)), kScan, kEoi});
  std::copy(thumbnail.begin(), thumbnail.end(), app1Payload.begin() + thumbnailAt);
  const TBytes photo = Concat({kSoi, Segment(0xE1, app1Payload), kScan, kEoi});
  AnyJpegStart = true;
  EXPECT_EQ(FindsOf(ScanMemory(64 * kSector, kSector, {{kSector, photo}})),
            (std::vector<TFind>{{kSector, static_cast<uint32_t>(photo.size())}}));
}

}  // namespace
