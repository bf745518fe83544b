// Page turns through the real photo page (offscreen window, services injected, keys
// pressed on the slider) over a card of 24-megapixel photos: the time from a slider move to
// the page on show, with the pages beside the page on show decoded ahead, against decoding
// only the page on show, as the page did before, in the same run on the same finds.
//
// Each round scans nothing new: the finds of one scan are paged through by both ways in
// turn, each from an empty store of decoded pages. A way's round is two walks of five
// pages, each walk a jump to a page far from anything decoded ("first page") and four turns
// to the next page ("following pages"), with a second's look at every page, as a user
// takes. Bar: the following page on show within 50 ms at the median.
//
// usage: bench-page-turns [FOLDER]    (default: the system's temporary folder)
//        BENCH_ROUNDS=n sets the rounds (3).

#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchServices.h"
#include "picture/PhotoPage.h"
#include "tools/fixtures/JpegEncoder.h"
#include "tools/fixtures/SyntheticPicture.h"
#include "tools/fixtures/VolumeImage.h"
#include "wizard/qt/frmMainWindow.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPhotoWidth = 6000;
constexpr int kPhotoHeight = 4000;
constexpr int kDistinctPhotos = 8;
constexpr int kPages = 10;
constexpr int kLookMilliseconds = 1000;
constexpr int kRounds = 3;
constexpr double kFollowingBarSeconds = 0.050;

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "bench-page-turns: %s\n", why.c_str());
  std::exit(1);
}

double SecondsSince(Clock::time_point started) {
  return std::chrono::duration<double>(Clock::now() - started).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// kPages pages of photos: eight distinct 24-megapixel photos laid again and again, each at a
// sector's start with 64 KiB of zeros after it.
void WriteCard(const std::string& path) {
  const auto started = Clock::now();
  std::vector<std::vector<uint8_t>> photos;
  size_t photoBytes = 0;
  for (int i = 0; i < kDistinctPhotos; ++i) {
    photos.push_back(fixtures::EncodeJpeg(
        fixtures::MakePicture(kPhotoWidth, kPhotoHeight, 300u + static_cast<unsigned>(i), 6),
        {.Quality = 88}));
    photoBytes += photos.back().size();
  }
  const int finds = kPages * kPhotosPerPage;
  const int64_t gap = 64 << 10;
  int64_t size = 1 << 20;
  for (int find = 0; find < finds; ++find)
    size += static_cast<int64_t>(photos[size_t(find % kDistinctPhotos)].size()) + gap + 512;
  size = (size + 511) / 512 * 512;
  fixtures::TVolumeImageBuilder card(size);
  int64_t offset = 512 * 64;
  for (int find = 0; find < finds; ++find) {
    const std::vector<uint8_t>& photo = photos[size_t(find % kDistinctPhotos)];
    card.PlaceAtSector(offset / 512, photo);
    offset = (offset + static_cast<int64_t>(photo.size()) + gap + 511) / 512 * 512;
  }
  card.WriteTo(path);
  std::printf("card: %d finds of %dx%d, %.1f MB a photo on average, %lld MiB, made in %.1f s\n",
              finds, kPhotoWidth, kPhotoHeight, photoBytes / 1e6 / kDistinctPhotos,
              static_cast<long long>(size >> 20), SecondsSince(started));
}

struct TTurns {
  std::vector<double> First;
  std::vector<double> Following;
  size_t Decodes = 0;
};

// One move of the slider and the repaint that follows: the page is on show when it returns.
double TimeTurn(QSlider& slider, int position) {
  const auto started = Clock::now();
  if (position == slider.value() + 1) {
    QTest::keyClick(&slider, Qt::Key_Right);
  } else {
    slider.setValue(position);
  }
  QCoreApplication::processEvents();
  return SecondsSince(started);
}

void CheckShown(TfrmMain& window, int page) {
  QLabel* last = window.findChild<QLabel*>(QStringLiteral("imgPreview8"));
  if (last->pixmap().isNull()) Fail("page " + std::to_string(page) + " shows no thumbnail");
}

// Two walks of five pages from an empty store; pages 5 to 9, then 0 to 4.
TTurns Walk(TfrmMain& window, bool ahead) {
  TThumbnailPages& pages = window.ThumbnailPages();
  pages.SetPrefetch(ahead ? 1 : 0, ahead ? 5 : 1);
  pages.Reset(window.Thumbnails);
  QSlider& slider = *window.findChild<QSlider*>(QStringLiteral("tbAllPhotos"));
  TTurns turns;
  for (int start : {5, 0}) {
    for (int page = start; page < start + 5; ++page) {
      const double seconds = TimeTurn(slider, page);
      (page == start ? turns.First : turns.Following).push_back(seconds);
      CheckShown(window, page);
      QTest::qWait(kLookMilliseconds);
    }
  }
  while (!pages.Idle()) QTest::qWait(10);
  turns.Decodes = pages.Decodes();
  return turns;
}

void Report(const char* way, const TTurns& turns) {
  std::printf(
      "%-26s first page: median %6.1f ms (%zu jumps); following pages: median %6.1f ms, worst "
      "%6.1f ms (%zu turns); %zu decodes\n",
      way, Median(turns.First) * 1e3, turns.First.size(), Median(turns.Following) * 1e3,
      *std::max_element(turns.Following.begin(), turns.Following.end()) * 1e3,
      turns.Following.size(), turns.Decodes);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  const fs::path work = base / ("diruruzuz-bench-page-turns-" + std::to_string(::getpid()));
  fs::create_directories(work / "tmp");
  fs::create_directories(work / "out");
  ::setenv("TMPDIR", (work / "tmp").c_str(), 1);
  const std::string card = (work / "card.img").string();
  WriteCard(card);

  TTurns ahead, alone;
  {
    TfrmMain window(BenchServices(card, (work / "out").string()));
    window.show();
    window.findChild<QComboBox*>(QStringLiteral("cbDriveBox"))->setCurrentIndex(0);
    const auto started = Clock::now();
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("btnScan")), Qt::LeftButton);
    const QString page =
        window.findChild<QStackedWidget*>(QStringLiteral("pcMain"))->currentWidget()->objectName();
    if (page != "tsShowPhotos" || window.RecoveredFiles.size() != size_t(kPages * kPhotosPerPage))
      Fail("the scan ended on " + page.toStdString() + " with " +
           std::to_string(window.RecoveredFiles.size()) + " finds");
    std::printf("scanned through the window in %.1f s; %u processors\n", SecondsSince(started),
                std::thread::hardware_concurrency());

    const int rounds = qEnvironmentVariableIsSet("BENCH_ROUNDS")
                           ? std::max(1, qEnvironmentVariableIntValue("BENCH_ROUNDS"))
                           : kRounds;
    for (int round = 0; round < rounds; ++round) {
      // Turn about, so that neither way always goes first.
      for (bool way : {round % 2 == 0, round % 2 != 0}) {
        const TTurns turns = Walk(window, way);
        TTurns& all = way ? ahead : alone;
        all.First.insert(all.First.end(), turns.First.begin(), turns.First.end());
        all.Following.insert(all.Following.end(), turns.Following.begin(),
                             turns.Following.end());
        all.Decodes += turns.Decodes;
      }
      std::printf("round %d of %d done\n", round + 1, rounds);
    }
  }
  fs::remove_all(work);

  Report("only the page on show:", alone);
  Report("pages decoded ahead:", ahead);
  const double following = Median(ahead.Following);
  std::printf("following page, decoded ahead / page on show only: %.3f\n",
              following / Median(alone.Following));
  std::printf("following page on show at the median: %.1f ms (bar: at most %.0f ms) %s\n",
              following * 1e3, kFollowingBarSeconds * 1e3,
              following <= kFollowingBarSeconds ? "PASS" : "FAIL");
  return following <= kFollowingBarSeconds ? 0 : 1;
}
