// What a photo's header tells of its coded data.

#include "scanner/JpegRules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/scanner/PicturePhotos.h"
#include "tools/fixtures/JpegEncoder.h"
#include "tools/fixtures/SyntheticPicture.h"

namespace {

using picturephotos::ScanData;
using TBytes = std::vector<uint8_t>;

// One encoding to check: the colour layout, the luma sampling factors that set the MCU size, and
// the restart interval in MCUs.
struct TRestartCase {
  const char* Name;
  fixtures::TJpegColour Colour;
  int LumaHorizontal;
  int LumaVertical;
  unsigned Interval;
};

// Sizes that leave partial MCUs at the right and the bottom, and intervals that do not
// divide the MCU count.
TEST(JpegRules, RestartsInWholeDataCountsTheMarkersTheEncoderWrote) {
  const TRestartCase cases[] = {
      {"4:2:0 every MCU", fixtures::TJpegColour::Rgb, 2, 2, 1},
      {"4:2:0 every 7", fixtures::TJpegColour::Rgb, 2, 2, 7},
      {"4:2:2 every 3", fixtures::TJpegColour::Rgb, 2, 1, 3},
      {"4:4:4 every 5", fixtures::TJpegColour::Rgb, 1, 1, 5},
      {"grey every 4", fixtures::TJpegColour::Grayscale, 1, 1, 4},
      {"CMYK every 2", fixtures::TJpegColour::Cmyk, 1, 1, 2},
  };
  // 333 by 251 pixels divides by neither 8 nor 16, so every layout's last MCU column and row are
  // partial; with 4:2:0's 16-pixel MCUs that gives 21 by 16 MCUs, the last covering 13 by 11
  // pixels.
  const fixtures::TRgbPicture picture = fixtures::MakePicture(333, 251, 5);
  for (const TRestartCase& c : cases) {
    SCOPED_TRACE(c.Name);
    fixtures::TEncodeOptions options;
    options.Colour = c.Colour;
    options.LumaHorizontal = c.LumaHorizontal;
    options.LumaVertical = c.LumaVertical;
    options.RestartInterval = c.Interval;
    const TBytes photo = fixtures::EncodeJpeg(picture, options);
    // The restart markers found in the coded data after the scan header are the count the header
    // alone must predict; requiring more than zero keeps an empty count from agreeing by chance.
    const int64_t written = int64_t(picturephotos::RestartsFrom(photo, ScanData(photo)).size());
    EXPECT_GT(written, 0);
    EXPECT_EQ(RestartsInWholeData(photo.data(), ScanData(photo)), written);
  }
}

TEST(JpegRules, RestartsInWholeDataIsUnknownWithoutAnIntervalOrForAProgressiveFrame) {
  const fixtures::TRgbPicture picture = fixtures::MakePicture(160, 120, 6);
  // Default options write no restart interval, so the count cannot be told and -1 is expected.
  const TBytes plain = fixtures::EncodeJpeg(picture, {});
  EXPECT_EQ(RestartsInWholeData(plain.data(), ScanData(plain)), -1);
  // Even with an interval of 2 set, a progressive frame must still give -1.
  const TBytes progressive =
      fixtures::EncodeJpeg(picture, {.Progressive = true, .RestartInterval = 2});
  EXPECT_EQ(RestartsInWholeData(progressive.data(), ScanData(progressive)), -1);
}

}  // namespace
