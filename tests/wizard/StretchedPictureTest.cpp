// Pictures stretched to their image's box: shrinking averages what a pixel covers, growing
// blends the nearest two, and a picture already of the box's size comes back unchanged.

#include "wizard/StretchedPicture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Builds a picture from packed RGB, three bytes per pixel, row after row, so a 2 by 1 picture
// takes six bytes.
TDecodedPicture Picture(int width, int height, std::vector<uint8_t> rgb) {
  TDecodedPicture picture;
  picture.Width = width;
  picture.Height = height;
  picture.Rgb = std::move(rgb);
  return picture;
}

// One stretch: the picture, the box it is stretched to, and the RGB expected back; Name labels a
// failing case.
struct TStretchCase {
  const char* Name;
  TDecodedPicture From;
  int Width;
  int Height;
  std::vector<uint8_t> Expected;
};

TEST(StretchedPicture, ShrinksByAveragingAndGrowsByBlending) {
  // Worked numbers: red and blue average to (255+0)/2 = 127.5, shown as 128. Three pixels squeezed
  // into two give each output 1.5 inputs: (0 + 90/2)/1.5 = 30 and (90/2 + 180)/1.5 = 150. Growing
  // 0 and 200 to four pixels blends at a quarter and three quarters, giving 50 and 150.
  const TStretchCase cases[] = {
      {"red and blue into one pixel", Picture(2, 1, {255, 0, 0, 0, 0, 255}), 1, 1, {128, 0, 128}},
      {"four blocks of two by two",
       Picture(4, 2, {0, 0, 0, 10, 10, 10, 100, 0, 0, 100, 0, 0,  //
                      20, 20, 20, 30, 30, 30, 100, 0, 0, 100, 0, 0}),
       2, 1, {15, 15, 15, 100, 0, 0}},
      {"two pixels grown to four", Picture(2, 1, {0, 0, 0, 200, 100, 40}), 4, 1,
       {0, 0, 0, 50, 25, 10, 150, 75, 30, 200, 100, 40}},
      {"one pixel grown to a block", Picture(1, 1, {7, 8, 9}), 2, 2,
       {7, 8, 9, 7, 8, 9, 7, 8, 9, 7, 8, 9}},
      {"three by one squeezed to two", Picture(3, 1, {0, 0, 0, 90, 90, 90, 180, 180, 180}), 2, 1,
       {30, 30, 30, 150, 150, 150}},
  };
  for (const TStretchCase& stretch : cases) {
    const TThumbnail result = StretchedPicture(stretch.From, stretch.Width, stretch.Height);
    EXPECT_EQ(result.Width, stretch.Width) << stretch.Name;
    EXPECT_EQ(result.Height, stretch.Height) << stretch.Name;
    EXPECT_EQ(result.Rgb, stretch.Expected) << stretch.Name;
  }
}

TEST(StretchedPicture, KeepsAPictureOfTheBoxsSizeAndLeavesAnEmptyOneEmpty) {
  // Varied bytes, so that any resampling of a same-size picture would change some of them.
  std::vector<uint8_t> noise(105 * 105 * 3);
  uint32_t state = 12345;
  for (uint8_t& byte : noise) {
    // A linear congruential step; only its top byte is kept.
    state = state * 1664525 + 1013904223;
    byte = static_cast<uint8_t>(state >> 24);
  }
  EXPECT_EQ(StretchedPicture(Picture(105, 105, noise), 105, 105).Rgb, noise);

  // A default picture has no pixels, and the result keeps a width of 0.
  const TThumbnail empty = StretchedPicture(TDecodedPicture{}, 105, 105);
  EXPECT_EQ(empty.Width, 0);
  EXPECT_TRUE(empty.Rgb.empty());
}

}  // namespace
