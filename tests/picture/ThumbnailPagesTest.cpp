// The photo page's thumbnails decoded a page ahead: neighbours ready before they are
// asked for, decoded once, kept within their limits, failures shown as the page on show
// would show them, and no work left queued for pages the user has left.
#include "picture/ThumbnailPages.h"
#include "picture/PhotoPage.h"

#include "tests/support/TestFolder.h"
#include "tools/fixtures/JpegEncoder.h"
#include "tools/fixtures/JpegSegments.h"
#include "tools/fixtures/StoredFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kSide = 16;
constexpr size_t kPage = kPhotosPerPage;

// The first red sample tells which picture a thumbnail came from: each photo is decoded
// to its own flat colour, the error picture to another.
TThumbnail FlatThumbnail(const TDecodedPicture& decoded) {
  TThumbnail thumbnail;
  thumbnail.Width = kSide;
  thumbnail.Height = kSide;
  thumbnail.Rgb.assign(size_t(kSide) * kSide * 3, decoded.Rgb.empty() ? 0 : decoded.Rgb[0]);
  return thumbnail;
}

// Holds every decode in its finishing step until opened, counting those that wait.
class TGate {
 public:
  void Pass() {
    std::unique_lock<std::mutex> lock(FMutex);
    ++FWaiting;
    FChanged.notify_all();
    FChanged.wait(lock, [&] { return FOpen; });
  }
  void WaitForWaiting(int count) {
    std::unique_lock<std::mutex> lock(FMutex);
    FChanged.wait(lock, [&] { return FWaiting >= count; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(FMutex);
    FOpen = true;
    FChanged.notify_all();
  }

 private:
  std::mutex FMutex;
  std::condition_variable FChanged;
  int FWaiting = 0;
  bool FOpen = false;
};

class ThumbnailPagesTest : public ::testing::Test {
 protected:
  // `count` finds whose photos are flat grey of the level 8 * (find % 30) + 8, and the
  // error picture flat at 250.
  std::vector<TJPEGImage> Finds(size_t count) {
    std::vector<TJPEGImage> pictures(count);
    for (size_t find = 0; find < count; ++find) {
      const std::string path =
          (Folder.Path / ("RECOVERED" + std::to_string(find) + ".TMP")).string();
      fixtures::WriteStoredFile(path, FlatPhoto(LevelOf(find)));
      pictures[find].LoadFromStoredFile(path);
    }
    return pictures;
  }
  static int LevelOf(size_t find) { return 8 * int(find % 30) + 8; }

  static std::vector<uint8_t> FlatPhoto(int level);

  TThumbnailPagesSettings Settings(TGate* gate = nullptr) {
    TThumbnailPagesSettings settings;
    settings.MinWidth = kSide;
    settings.MinHeight = kSide;
    // The error picture is finished as the pages are made, before any gate is opened.
    settings.Finish = [gate](const TDecodedPicture& decoded) {
      if (gate && decoded.Rgb.at(0) < 245) gate->Pass();
      return FlatThumbnail(decoded);
    };
    const std::vector<uint8_t> error = FlatPhoto(250);
    settings.ErrorPicture.LoadFromMemory(error.data(), error.size());
    settings.Workers = 2;
    return settings;
  }

  static void WaitIdle(const TThumbnailPages& pages) {
    while (!pages.Idle()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  // The level each ready thumbnail shows, -1 where none is ready.
  static std::vector<int> Levels(const TPageThumbnails& page) {
    std::vector<int> levels;
    for (const TThumbnailRef& thumbnail : page)
      levels.push_back(thumbnail ? int(thumbnail->Rgb.at(0)) : -1);
    return levels;
  }
  static std::vector<int> ExpectedLevels(size_t page, size_t count) {
    std::vector<int> levels;
    for (size_t find = page * kPage; find < std::min(count, (page + 1) * kPage); ++find)
      levels.push_back(LevelOf(find));
    return levels;
  }

  fixtures::TTestFolder Folder{"thumbnail-pages"};
};

// Flat grey at quality 100: it decodes to its own level, give or take one.
std::vector<uint8_t> ThumbnailPagesTest::FlatPhoto(int level) {
  fixtures::TRgbPicture picture{32, 32, {}};
  picture.Pixels.assign(32 * 32 * 3, static_cast<uint8_t>(level));
  return fixtures::EncodeJpeg(picture, {.Quality = 100});
}

// Each slot ready and showing its level, give or take the JPEG's rounding.
::testing::AssertionResult ShowsLevels(const std::vector<int>& shown,
                                       const std::vector<int>& levels) {
  auto failure = [&] {
    ::testing::Message message;
    message << "shown:";
    for (int level : shown) message << " " << level;
    message << "; expected:";
    for (int level : levels) message << " " << level;
    return ::testing::AssertionFailure() << message;
  };
  if (shown.size() != levels.size()) return failure();
  for (size_t i = 0; i < shown.size(); ++i)
    if (shown[i] < levels[i] - 2 || shown[i] > levels[i] + 2) return failure();
  return ::testing::AssertionSuccess();
}

}  // namespace

// The page on show and its neighbours are decoded once each; turning to a neighbour finds
// it whole and decodes none of it again.
TEST_F(ThumbnailPagesTest, NeighboursAreReadyBeforeTheTurnAndDecodedOnce) {
  constexpr size_t kFinds = 5 * kPage + 3;
  TThumbnailPages pages(Settings());
  pages.Reset(Finds(kFinds));

  EXPECT_TRUE(ShowsLevels(Levels(pages.ShowAndWait(2)), ExpectedLevels(2, kFinds)));
  WaitIdle(pages);
  EXPECT_EQ(pages.KeptPages(), (std::vector<size_t>{1, 2, 3}));
  EXPECT_TRUE(ShowsLevels(Levels(pages.Ready(3)), ExpectedLevels(3, kFinds)));
  EXPECT_EQ(pages.Decodes(), 3 * kPage);

  EXPECT_TRUE(ShowsLevels(Levels(pages.ShowAndWait(3)), ExpectedLevels(3, kFinds)));
  WaitIdle(pages);
  // Only page 4 was new; the short last page is next.
  EXPECT_EQ(pages.Decodes(), 4 * kPage);
  EXPECT_TRUE(ShowsLevels(Levels(pages.ShowAndWait(5)), ExpectedLevels(5, kFinds)));
  EXPECT_EQ(pages.Ready(5).size(), size_t(3));
  for (size_t find = 0; find < kFinds; ++find)
    EXPECT_LE(pages.DecodesOf(find), 1u) << "find " << find;
  // Past the last find there is nothing to show or decode.
  EXPECT_TRUE(pages.ShowAndWait(6).empty());
}

// A photo that cannot be decoded in the background shows the error picture, as one decoded
// for the page on show does: an empty file, a file gone since loading, one claiming a
// picture too large for the page's memory.
TEST_F(ThumbnailPagesTest, PhotosThatCannotBeDecodedShowTheErrorPicture) {
  std::vector<TJPEGImage> finds = Finds(2 * kPage);
  const std::string gone = (Folder.Path / "RECOVERED9.TMP").string();
  const std::string giant = (Folder.Path / "RECOVERED10.TMP").string();
  const std::string emptied = (Folder.Path / "RECOVERED11.TMP").string();
  fixtures::WriteStoredFile(giant, fixtures::WithClaimedSize(
                                       fixtures::EncodeJpeg(fixtures::MakePicture(64, 48, 3),
                                                            {.Quality = 90, .Progressive = true}),
                                       13300, 13300, true));
  finds[10].LoadFromStoredFile(giant);
  std::filesystem::remove(gone);
  fixtures::WriteStoredFile(emptied, {});
  TThumbnailPages pages(Settings());
  pages.Reset(std::move(finds));

  pages.ShowAndWait(0);
  WaitIdle(pages);
  std::vector<int> expected = ExpectedLevels(1, 2 * kPage);
  expected[1] = expected[2] = expected[3] = 250;
  EXPECT_TRUE(ShowsLevels(Levels(pages.Ready(1)), expected));
  EXPECT_EQ(pages.DecodesOf(9), 1u);
}

// Pages farthest from the page on show go first, by count and by bytes; the page on show
// stays whatever its size.
TEST_F(ThumbnailPagesTest, KeptPagesStayWithinTheirLimits) {
  constexpr size_t kFinds = 10 * kPage;
  const size_t thumbnailBytes = sizeof(TThumbnail) + size_t(kSide) * kSide * 3;
  struct TCase {
    size_t KeptPages;
    size_t KeepBudget;
    std::vector<size_t> Kept;  // after showing pages 0 to 6 in turn
  };
  const TCase cases[] = {
      {5, size_t{16} << 20, {3, 4, 5, 6, 7}},
      {3, size_t{16} << 20, {5, 6, 7}},
      {5, 2 * kPage * thumbnailBytes + thumbnailBytes / 2, {6, 7}},
      {5, kPage * thumbnailBytes / 2, {6}},
  };
  for (const TCase& limits : cases) {
    SCOPED_TRACE(testing::Message() << limits.KeptPages << " pages, " << limits.KeepBudget
                                    << " bytes");
    TThumbnailPagesSettings settings = Settings();
    settings.KeptPages = limits.KeptPages;
    settings.KeepBudget = limits.KeepBudget;
    TThumbnailPages pages(settings);
    pages.Reset(Finds(kFinds));
    for (size_t page = 0; page <= 6; ++page) {
      EXPECT_TRUE(ShowsLevels(Levels(pages.ShowAndWait(page)), ExpectedLevels(page, kFinds)));
      WaitIdle(pages);
    }
    EXPECT_EQ(pages.KeptPages(), limits.Kept);
    size_t kept = 0;
    for (size_t page : pages.KeptPages())
      for (const TThumbnailRef& thumbnail : pages.Ready(page))
        if (thumbnail) kept += sizeof(TThumbnail) + thumbnail->Rgb.capacity();
    EXPECT_EQ(pages.KeptBytes(), kept);
  }
}

// Turning away drops the decodes queued for the page left and its neighbours; the ones
// running finish. Passing over pages queues nothing, and what is kept stays.
TEST_F(ThumbnailPagesTest, LeavingAPageDropsItsQueuedDecodes) {
  constexpr size_t kFinds = 30 * kPage;
  TGate gate;
  TThumbnailPages pages(Settings(&gate));
  pages.Reset(Finds(kFinds));

  pages.Show(0);
  gate.WaitForWaiting(2);  // finds 0 and 1 are decoding; the rest of pages 0 and 1 queued
  pages.Pass(5);
  pages.Pass(12);
  pages.Show(20);
  gate.Open();
  const TPageThumbnails shown = pages.ShowAndWait(20);
  WaitIdle(pages);

  EXPECT_TRUE(ShowsLevels(Levels(shown), ExpectedLevels(20, kFinds)));
  for (size_t find = 0; find < kFinds; ++find) {
    const size_t page = find / kPage;
    const size_t expected = find < 2 || (page >= 19 && page <= 21) ? 1 : 0;
    EXPECT_EQ(pages.DecodesOf(find), expected) << "find " << find;
  }
  EXPECT_EQ(pages.Decodes(), 2 + 3 * kPage);
}

TEST_F(ThumbnailPagesTest, PassingOverPagesQueuesNothing) {
  TGate gate;
  TThumbnailPages pages(Settings(&gate));
  pages.Reset(Finds(6 * kPage));
  pages.Show(0);
  gate.WaitForWaiting(2);

  for (size_t page = 1; page < 6; ++page) pages.Pass(page);
  gate.Open();
  WaitIdle(pages);

  EXPECT_EQ(pages.Decodes(), 2u);
  EXPECT_TRUE(pages.Idle());
}

// A decode still running when a new scan's finds arrive is thrown away, and nothing of the
// old set is shown for the new one.
TEST_F(ThumbnailPagesTest, ResetThrowsAwayTheOldSet) {
  TGate gate;
  TThumbnailPages pages(Settings(&gate));
  pages.Reset(Finds(2 * kPage));
  pages.Show(0);
  gate.WaitForWaiting(2);

  std::vector<TJPEGImage> second = Finds(kPage);
  std::vector<TJPEGImage> reversed(second.rbegin(), second.rend());
  pages.Reset(reversed);
  EXPECT_EQ(pages.Decodes(), 0u);
  EXPECT_EQ(Levels(pages.Ready(0)), std::vector<int>(kPage, -1));
  gate.Open();
  std::vector<int> expected = ExpectedLevels(0, kPage);
  std::reverse(expected.begin(), expected.end());
  EXPECT_TRUE(ShowsLevels(Levels(pages.ShowAndWait(0)), expected));
  WaitIdle(pages);
  EXPECT_EQ(pages.Decodes(), kPage);
  EXPECT_EQ(pages.KeptPages(), std::vector<size_t>{0});
}

// Without decoding ahead, only the page on show is decoded and kept, as before.
// While the user's photos are written, the neighbours wait: they take the processor from
// the writing.
TEST_F(ThumbnailPagesTest, HeldNeighboursWaitUntilResumed) {
  TThumbnailPages pages(Settings());
  pages.Reset(Finds(3 * kPage));
  pages.HoldNeighbours();
  pages.ShowAndWait(1);
  WaitIdle(pages);
  EXPECT_EQ(pages.Decodes(), kPage);
  pages.ResumeNeighbours();
  WaitIdle(pages);
  EXPECT_EQ(pages.Decodes(), 3 * kPage);
  EXPECT_EQ(pages.KeptPages(), (std::vector<size_t>{0, 1, 2}));
}

TEST_F(ThumbnailPagesTest, WithoutPrefetchOnlyThePageOnShowIsDecoded) {
  TThumbnailPages pages(Settings());
  pages.SetPrefetch(0, 1);
  pages.Reset(Finds(3 * kPage));
  pages.ShowAndWait(1);
  WaitIdle(pages);
  EXPECT_EQ(pages.Decodes(), kPage);
  pages.ShowAndWait(0);
  pages.ShowAndWait(1);
  EXPECT_EQ(pages.Decodes(), 3 * kPage);
  EXPECT_EQ(pages.KeptPages(), std::vector<size_t>{1});
}
