// The memory of a page of photos decoded side by side: a crafted header claiming a giant
// picture is refused before libjpeg allocates for it, large photos take turns, and
// ordinary photos still decode side by side.
#include "picture/JPEGImage.h"
#include "picture/PageMemory.h"
#include "picture/PhotoPage.h"
#include "tests/picture/MemoryPeak.h"

#include "tools/fixtures/JpegEncoder.h"
#include "tools/fixtures/JpegSegments.h"
#include "tools/fixtures/StoredFile.h"
#include "tools/fixtures/SyntheticPicture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kThumbnailSide = 105;

// A small progressive photo whose frame header claims width x height, every component at
// full resolution (4:4:4: its coefficients would take width/8 x height/8 x 3 x 128 bytes,
// whatever the file holds) or, as encoded, the chroma at half (4:2:0: half of that).
std::vector<uint8_t> CraftedProgressiveHeader(int width, int height, bool fullChroma = true) {
  const fixtures::TRgbPicture small = fixtures::MakePicture(64, 48, 7);
  return fixtures::WithClaimedSize(
      fixtures::EncodeJpeg(small, {.Quality = 90, .Progressive = true}), width, height, fullChroma);
}

class PageMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    Folder = fs::temp_directory_path() /
             ("diruruzuz-page-" + std::to_string(getpid()) + "-" + test->name());
    fs::remove_all(Folder);
    fs::create_directories(Folder);
  }
  void TearDown() override { fs::remove_all(Folder); }

  // A page of finds loaded from their temporary files, holding `a` and `b` by turns.
  std::vector<TJPEGImage> Page(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    std::vector<TJPEGImage> page(kPhotosPerPage);
    for (int i = 0; i < kPhotosPerPage; ++i) {
      // Built in steps: g++ 12 takes "literal" + to_string() for an overlapping copy.
      std::string name = "RECOVERED";
      name += std::to_string(i);
      name += ".TMP";
      const std::string path = (Folder / name).string();
      fixtures::WriteStoredFile(path, i % 2 == 0 ? a : b);
      page[size_t(i)].LoadFromStoredFile(path);
    }
    return page;
  }
  std::vector<TJPEGImage> Page(const std::vector<uint8_t>& jpeg) { return Page(jpeg, jpeg); }

  fs::path Folder;
};

// How the wizard shows a page: every picture decoded on its own thread, sharing the page's
// memory. Counts the pictures decoded whole at thumbnail size and those refused.
struct TPageOutcome {
  int Decoded = 0;
  int Refused = 0;
};

TPageOutcome DecodeSideBySide(const std::vector<TJPEGImage>& pictures, TPageMemory& page) {
  std::vector<std::future<bool>> decodes;
  for (const TJPEGImage& picture : pictures)
    decodes.push_back(std::async(std::launch::async, [&picture, &page] {
      const TDecodedPicture decoded = picture.Decode(kThumbnailSide, kThumbnailSide, page);
      return decoded.Width >= kThumbnailSide && decoded.Height >= kThumbnailSide;
    }));
  TPageOutcome outcome;
  for (std::future<bool>& decode : decodes) {
    try {
      outcome.Decoded += decode.get() ? 1 : 0;
    } catch (const EJPEGError&) {
      ++outcome.Refused;
    }
  }
  return outcome;
}

// Crafted 4 KiB headers claiming 13300 x 13300: a gigabyte of coefficients each at 4:4:4,
// half a gigabyte at 4:2:0, eight gigabytes for a page of them side by side.
TEST_F(PageMemoryTest, APageOfEightGiantHeadersStaysWithinTheBudget) {
  const std::vector<uint8_t> fullChroma = CraftedProgressiveHeader(13300, 13300);
  const std::vector<uint8_t> halfChroma = CraftedProgressiveHeader(13300, 13300, false);
  ASSERT_LT(fullChroma.size(), 4096u);
  const std::vector<TJPEGImage> pictures = Page(fullChroma, halfChroma);
  ASSERT_EQ(pictures[0].Width(), 13300);
  ASSERT_EQ(pictures[1].Height(), 13300);

  TPageMemory page(kPageMemoryBudget);
  const TMeasuredRun run = RunMeasured([&] {
    const TPageOutcome outcome = DecodeSideBySide(pictures, page);
    return outcome.Decoded + outcome.Refused == kPhotosPerPage &&
           outcome.Refused >= kPhotosPerPage / 2;
  });
  ASSERT_TRUE(run.Succeeded) << "a giant header at 4:4:4 was decoded";
  if (run.PeakBytes) {
    EXPECT_LT(*run.PeakBytes, static_cast<long long>(kPageMemoryBudget));
  }
  EXPECT_EQ(page.InUse(), 0u);

  // The message says why the photo shows as an error.
  try {
    pictures[0].Decode(kThumbnailSide, kThumbnailSide, page);
    ADD_FAILURE() << "the giant header decoded";
  } catch (const EJPEGError& error) {
    EXPECT_NE(std::string(error.what()).find("too large"), std::string::npos) << error.what();
  }
}

// Eight headers that each fit the page but not side by side take turns: all of them
// decode, and the page never holds much more than its budget.
TEST_F(PageMemoryTest, LargePhotosTakeTurnsWithinThePageBudget) {
  // 5000 x 5000 at 4:4:4: 150 MB of coefficients each, 1.2 GB for the eight at once. Each
  // find runs on for 384 KiB past the small photo's end, as a large photo's bytes would: a
  // header that claimed this much over a few KiB alone is refused before any decode.
  std::vector<uint8_t> large = CraftedProgressiveHeader(5000, 5000);
  large.resize(384 * 1024, 0x55);
  const std::vector<TJPEGImage> pictures = Page(large);
  constexpr size_t budget = size_t{200} << 20;
  TPageMemory page(budget);
  const TMeasuredRun run = RunMeasured([&] {
    const TPageOutcome outcome = DecodeSideBySide(pictures, page);
    return outcome.Decoded == kPhotosPerPage;
  });
  ASSERT_TRUE(run.Succeeded) << "not every photo decoded";
  if (run.PeakBytes) {
    EXPECT_LT(*run.PeakBytes, static_cast<long long>(budget));
  }
}

// A 24-megapixel progressive photo (a camera's whole coefficients held while it decodes):
// eight decode side by side on one page, and it still decodes alone at full size.
TEST_F(PageMemoryTest, OrdinaryPhotosStillDecode) {
  const std::vector<uint8_t> jpeg = fixtures::EncodeJpeg(fixtures::MakePicture(6000, 4000, 3),
                                                         {.Quality = 85, .Progressive = true});
  const std::vector<TJPEGImage> pictures = Page(jpeg);
  TPageMemory page(kPageMemoryBudget);
  const TPageOutcome outcome = DecodeSideBySide(pictures, page);
  EXPECT_EQ(outcome.Decoded, kPhotosPerPage);
  EXPECT_EQ(page.InUse(), 0u);

  const TDecodedPicture full = pictures[0].Decode(6000, 4000);
  EXPECT_EQ(full.Width, 6000);
  EXPECT_EQ(full.Height, 4000);
  EXPECT_TRUE(full.Complete);
}

// A decoded picture holds its pixels' share of the page until its last copy is dropped;
// what the decode needed beyond them is given back at once.
TEST_F(PageMemoryTest, ADecodedPictureHoldsItsShareUntilDropped) {
  const std::vector<TJPEGImage> pictures =
      Page(fixtures::EncodeJpeg(fixtures::MakePicture(800, 600, 4), {}));
  TPageMemory page(kPageMemoryBudget);
  {
    TDecodedPicture decoded = pictures[0].Decode(kThumbnailSide, kThumbnailSide, page);
    EXPECT_EQ(page.InUse(), decoded.Rgb.capacity());
    const TDecodedPicture copy = decoded;
    decoded = TDecodedPicture();
    EXPECT_EQ(page.InUse(), copy.Rgb.capacity());
  }
  EXPECT_EQ(page.InUse(), 0u);
}

}  // namespace
