// The words under the scan's progress bar and under the thumbnails.

#include <gtest/gtest.h>

#include "wizard/ProgressTexts.h"

namespace {

// One scan state and its expected text: bytes read so far, bytes on the whole card, seconds since
// the scan began.
struct TProgressCase {
  int64_t Read;
  int64_t Total;
  double Seconds;
  const char* Text;
};

class ScanProgressTextTest : public testing::TestWithParam<TProgressCase> {};

TEST_P(ScanProgressTextTest, TellsReadOfTotalSpeedAndTimeLeft) {
  const TProgressCase& c = GetParam();
  EXPECT_EQ(ScanProgressText(c.Read, c.Total, c.Seconds), c.Text);
}

// Units are decimal, so 500,000,000 of 4,000,000,000 bytes in 50 seconds gives 10.0 MB/s, and the
// 3,500,000,000 bytes left take 350 seconds, which rounds to about 6 minutes. A finished scan
// shows no time left, and at 0 or 0.2 seconds no speed shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanProgressTextTest,
    testing::Values(
        TProgressCase{0, 31'900'000'000, 0, "0 B of 31.9 GB"},
        // Too early for a speed: opening the card takes most of the first moments.
        TProgressCase{5'000'000, 31'900'000'000, 0.2, "5.0 MB of 31.9 GB"},
        TProgressCase{1'200'000'000, 31'900'000'000, 1'200.0 / 45,
                      "1.2 GB of 31.9 GB, 45.0 MB/s, about 11 minutes left"},
        TProgressCase{500'000'000, 4'000'000'000, 50,
                      "500.0 MB of 4.0 GB, 10.0 MB/s, about 6 minutes left"},
        TProgressCase{1'000'000'000, 64'000'000'000, 100,
                      "1.0 GB of 64.0 GB, 10.0 MB/s, about 1 hour 45 minutes left"},
        TProgressCase{999'000'000, 1'000'000'000, 1,
                      "999.0 MB of 1.0 GB, 999.0 MB/s, less than a minute left"},
        TProgressCase{2'000'000'000'000, 2'000'000'000'000, 4000, "2.0 TB of 2.0 TB, 500.0 MB/s"},
        TProgressCase{999, 1000, 1, "999 B of 1.0 KB, 999 B/s, less than a minute left"},
        TProgressCase{3'600'000'000, 7'200'000'000, 3600,
                      "3.6 GB of 7.2 GB, 1.0 MB/s, about 1 hour left"}));

// The count sets the wording: 1 takes the singular "photo", and 0 replaces the whole text with a
// sentence that has no page part.
TEST(PhotoCountTextTest, CountsPhotosAndPages) {
  EXPECT_EQ(PhotoCountText(393, 3, 50), "393 photos, page 3 of 50");
  EXPECT_EQ(PhotoCountText(1, 1, 1), "1 photo, page 1 of 1");
  EXPECT_EQ(PhotoCountText(0, 1, 1), "No photos were found on this card.");
}

}  // namespace
