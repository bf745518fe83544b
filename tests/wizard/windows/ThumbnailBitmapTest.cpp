#include "wizard/windows/ThumbnailBitmap.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using TRgb = std::array<uint8_t, 3>;

// A picture of `width` by `height` whose four quarters have the given colours.
std::vector<uint8_t> Quarters(int width, int height, TRgb topLeft, TRgb topRight,
                              TRgb bottomLeft, TRgb bottomRight) {
  std::vector<uint8_t> rgb;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const TRgb& colour = y < height / 2 ? (x < width / 2 ? topLeft : topRight)
                                          : (x < width / 2 ? bottomLeft : bottomRight);
      rgb.insert(rgb.end(), colour.begin(), colour.end());
    }
  return rgb;
}

// The colour at (x, y) counted from the top left, read back from the bitmap's rows.
TRgb PixelAt(const Win32Gui::TBitmapPixels& bitmap, int x, int y) {
  const size_t stride = (static_cast<size_t>(bitmap.Width) * 3 + 3) / 4 * 4;
  const uint8_t* pixel = bitmap.Bgr.data() + stride * (bitmap.Height - 1 - y) + x * 3;
  return {pixel[2], pixel[1], pixel[0]};
}

const TRgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

}  // namespace

// Shrunk, enlarged, and stretched out of its aspect ratio alike: each quarter of the
// picture fills a quarter of the 105 by 105 bitmap, top rows last in memory, blue first.
TEST(ThumbnailBitmapTest, StretchesEveryPictureToFillTheSquare) {
  for (auto [width, height] : {std::pair{640, 480}, std::pair{2, 2}, std::pair{1000, 10},
                               std::pair{105, 105}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    const auto bitmap =
        StretchedBitmap(Quarters(width, height, kRed, kGreen, kBlue, kWhite), width, height, 105, 105);
    ASSERT_EQ(bitmap.Width, 105);
    ASSERT_EQ(bitmap.Height, 105);
    ASSERT_EQ(bitmap.Bgr.size(), 316u * 105u);  // rows of 315 bytes padded to 316
    EXPECT_EQ(PixelAt(bitmap, 0, 0), kRed);
    EXPECT_EQ(PixelAt(bitmap, 104, 0), kGreen);
    EXPECT_EQ(PixelAt(bitmap, 0, 104), kBlue);
    EXPECT_EQ(PixelAt(bitmap, 104, 104), kWhite);
  }
}

TEST(ThumbnailBitmapTest, ShrinkingAveragesThePixelsEachCovers) {
  // A 2 by 1 picture of black and white into one pixel: mid grey.
  const auto bitmap = StretchedBitmap({0, 0, 0, 255, 255, 255}, 2, 1, 1, 1);
  EXPECT_EQ(PixelAt(bitmap, 0, 0), (TRgb{128, 128, 128}));
}

TEST(ThumbnailBitmapTest, NoPictureGivesAnEmptyBitmap) {
  EXPECT_TRUE(StretchedBitmap({}, 0, 0, 105, 105).Bgr.empty());
  // Fewer bytes than the size claims: nothing is read beyond them.
  EXPECT_TRUE(StretchedBitmap(std::vector<uint8_t>(10), 4, 4, 105, 105).Bgr.empty());
}

// The mark sits in the top right corner, red with a white rim; the rest of the thumbnail
// keeps its picture, and a bitmap too small for the mark keeps all of it.
TEST(ThumbnailBitmapTest, TheDamageMarkIsPaintedInTheTopRightCornerOnly) {
  auto bitmap = StretchedBitmap(Quarters(2, 2, kGreen, kGreen, kGreen, kGreen), 2, 2, 105, 105);
  PaintDamageMark(bitmap);
  const TRgb markRed{0xC0, 0, 0};
  EXPECT_EQ(PixelAt(bitmap, 105 - 2 - 18, 2), kWhite);       // the rim's corner
  EXPECT_EQ(PixelAt(bitmap, 105 - 2 - 18 + 3, 2 + 3), markRed);
  EXPECT_EQ(PixelAt(bitmap, 105 - 2 - 18 + 8, 2 + 6), kWhite);  // the "!"
  EXPECT_EQ(PixelAt(bitmap, 105 - 2 - 19, 2), kGreen);
  EXPECT_EQ(PixelAt(bitmap, 104, 1), kGreen);
  EXPECT_EQ(PixelAt(bitmap, 0, 0), kGreen);
  EXPECT_EQ(PixelAt(bitmap, 104, 104), kGreen);

  auto small = StretchedBitmap(Quarters(2, 2, kGreen, kGreen, kGreen, kGreen), 2, 2, 16, 16);
  const auto before = small.Bgr;
  PaintDamageMark(small);
  EXPECT_EQ(small.Bgr, before);
}
