// Real photos of every kind the scanner meets, encoded by the project's own fixtures and
// laid into a volume at chosen sectors between noise: each is found whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "ScanFixture.h"
#include "scanner/FileIO.h"
#include "scanner/StoredForm.h"
#include "tools/fixtures/JpegFactory.h"
#include "tools/fixtures/VolumeImage.h"

namespace {

using fixtures::ScanTest;
using fixtures::TJpegKind;

// The wizard's signature takes every kind but a photo whose header starts with a table.
bool StartsWithTheSignature(TJpegKind kind) {
  return kind != TJpegKind::DqtFirst;
}

TEST_F(ScanTest, EveryKindOfPhotoIsFoundWholeWithItsBytes) {
  fixtures::TVolumeImageBuilder image(4 << 20, 512);
  image.Fill(0, image.Size(), fixtures::TFillPattern::Noise, 7);
  struct TLaid {
    TJpegKind Kind;
    int64_t Offset;
    std::vector<uint8_t> Bytes;
  };
  std::vector<TLaid> laid;
  int64_t sector = 3;
  for (const TJpegKind kind : fixtures::AllJpegKinds) {
    std::vector<uint8_t> photo = fixtures::MakeJpeg({kind, 160, 120, 11, 85});
    const int64_t offset = image.PlaceAtSector(sector, photo);
    laid.push_back({kind, offset, std::move(photo)});
    sector += 40;
  }

  for (const bool anyStart : {false, true}) {
    SCOPED_TRACE(anyStart ? "any JPEG start" : "the signature");
    AnyJpegStart = anyStart;
    auto volume = std::make_unique<fixtures::TMemoryVolume>(image.Size(), 512);
    volume->Place(0, image.Bytes());
    const TRecoveredFiles found = Scan(std::move(volume));
    std::vector<TLaid> expected;
    std::copy_if(laid.begin(), laid.end(), std::back_inserter(expected), [&](const TLaid& photo) {
      return anyStart || StartsWithTheSignature(photo.Kind);
    });

    ASSERT_EQ(found.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      const char* kind = fixtures::JpegKindName(expected[i].Kind);
      EXPECT_EQ(found[i].Offset, expected[i].Offset) << kind;
      TBuffData bytes = ReadWholeFile(found[i].FileName);
      FlipTopBits(bytes.data(), bytes.size());
      EXPECT_EQ(bytes, expected[i].Bytes) << kind;
    }
  }
}

TEST_F(ScanTest, APhotoAfterOneThatLostItsEndIsFoundWhole) {
  // The first photo's second half was overwritten: its walk runs on into the next photo.
  std::vector<uint8_t> damaged =
      fixtures::MakeJpeg({TJpegKind::ExifWithThumbnail, 320, 240, 3, 90});
  damaged.resize(damaged.size() / 2 + 700);
  const std::vector<uint8_t> next = fixtures::MakeJpeg({TJpegKind::Jfif, 160, 120, 4, 85});
  fixtures::TVolumeImageBuilder image(1 << 20, 512);
  image.Fill(0, image.Size(), fixtures::TFillPattern::Noise, 5);
  const int64_t first = image.PlaceAtSector(2, damaged);
  const int64_t second =
      image.PlaceAtSector(2 + static_cast<int64_t>(damaged.size()) / 512 + 1, next);
  auto volume = std::make_unique<fixtures::TMemoryVolume>(image.Size(), 512);
  volume->Place(0, image.Bytes());

  const TRecoveredFiles found = Scan(std::move(volume));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].Offset, first);
  EXPECT_EQ(found[1].Offset, second);
  TBuffData bytes = ReadWholeFile(found[1].FileName);
  FlipTopBits(bytes.data(), bytes.size());
  EXPECT_EQ(bytes, next);
}

}  // namespace
