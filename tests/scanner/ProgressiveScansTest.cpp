// What a progressive photo's first piece says of the scans its rest must hold.

#include "scanner/ProgressiveScans.h"

#include <gtest/gtest.h>

#include <vector>

#include "tools/fixtures/JpegFactory.h"

namespace {

using TBytes = std::vector<uint8_t>;

std::vector<size_t> ScanHeaders(const TBytes& photo) {
  std::vector<size_t> headers;
  for (size_t at = 2; at + 1 < photo.size(); ++at)
    if (photo[at] == 0xFF && photo[at + 1] == 0xDA) headers.push_back(at);
  return headers;
}

// Cut inside each scan in turn: the next scan's header fits and an earlier one does not,
// and a scan must follow until the last one is reached.
TEST(ProgressiveScans, TheNextScanFitsAndAnEarlierOneDoesNot) {
  const TBytes photo = fixtures::MakeJpeg({fixtures::TJpegKind::Progressive, 320, 240, 7, 90});
  const std::vector<size_t> headers = ScanHeaders(photo);
  ASSERT_GE(headers.size(), 3u);
  for (size_t scan = 0; scan < headers.size(); ++scan) {
    SCOPED_TRACE(scan);
    const size_t cut = headers[scan] + 40;
    const auto scans = TProgressiveScans::FromFirstPiece(photo.data(), cut);
    ASSERT_TRUE(scans);
    EXPECT_EQ(scans->MoreFollow(), scan + 1 < headers.size());
    if (scan + 1 < headers.size()) {
      const size_t next = headers[scan + 1];
      EXPECT_TRUE(scans->MayComeNext(photo.data() + next, photo.size() - next));
    }
    for (size_t earlier = 0; earlier <= scan; ++earlier) {
      EXPECT_FALSE(scans->MayComeNext(photo.data() + headers[earlier], photo.size() - headers[earlier]))
          << "scan " << earlier << " again";
    }
  }
}

TEST(ProgressiveScans, SaysNothingOfABaselinePhoto) {
  const TBytes photo = fixtures::MakeJpeg({fixtures::TJpegKind::Jfif, 320, 240, 7, 90});
  EXPECT_FALSE(TProgressiveScans::FromFirstPiece(photo.data(), photo.size() / 2));
}

}  // namespace
