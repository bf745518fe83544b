// Thumbnails of found photos: what showing one page costs against decoding
// the same photos at full size, and what memory 2,000 loaded finds take.
//
//   bench-thumbnails [folder]   (default: the system's temporary folder)
#include "picture/JPEGImage.h"
#include "picture/PhotoPage.h"

#include "tools/fixtures/JpegEncoder.h"
#include "tools/fixtures/StoredFile.h"
#include "tools/fixtures/SyntheticPicture.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// 6000 by 4000 makes the 24-megapixel photos; the same box is the full-size decode that a page is
// measured against.
constexpr int PhotoWidth = 6000;
constexpr int PhotoHeight = 4000;
constexpr int ThumbnailSide = 105;
constexpr int FindCount = 2000;
constexpr int Repeats = 3;
// The page's decode time may be at most 0.6 of the full-size time; the peak after the reset must
// stay strictly under 300 MiB.
constexpr double PageRatioBar = 0.6;
constexpr double MemoryBarMiB = 300;

using TClock = std::chrono::steady_clock;

double SecondsSince(TClock::time_point start) {
  return std::chrono::duration<double>(TClock::now() - start).count();
}

// A "VmRSS:" style line of /proc/self/status, in MiB.
double StatusMiB(const std::string& key) {
  // Each line of the file reads like "VmHWM:  204800 kB": the prefix test takes only a line that
  // starts with the key and a colon, and std::stod skips the spaces and stops at " kB", so 204800
  // KiB / 1024 gives 200.0 MiB; -1 when no line has the key.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) / 1024.0;
  return -1;
}

// Lets VmHWM show the peak of what follows only.
bool ResetPeakMemory() {
  std::ofstream clearRefs("/proc/self/clear_refs");
  // Writing "5" to clear_refs resets the kernel's peak resident size; a failed write (an older
  // kernel, no permission) makes this return false.
  clearRefs << "5";
  return static_cast<bool>(clearRefs.flush());
}

std::string StoredName(const fs::path& folder, int findIndex) {
  return (folder / ("RECOVERED" + std::to_string(findIndex) + ".TMP")).string();
}

std::vector<std::string> MakePhotos(const fs::path& folder) {
  std::vector<std::string> names;
  const auto start = TClock::now();
  uintmax_t bytes = 0;
  // One page's worth of photos, each a distinct picture from its own seed, 100 + i.
  for (int i = 0; i < kPhotosPerPage; ++i) {
    names.push_back(StoredName(folder, i));
    const std::vector<uint8_t> jpeg = fixtures::EncodeJpeg(
        fixtures::MakePicture(PhotoWidth, PhotoHeight, 100u + static_cast<unsigned>(i), 6),
        {.Quality = 88});
    fixtures::WriteStoredFile(names.back(), jpeg);
    bytes += jpeg.size();
  }
  std::printf("made %d stored photos of %dx%d, %.1f MB on average, in %.1f s\n", kPhotosPerPage,
              PhotoWidth, PhotoHeight, bytes / 1e6 / kPhotosPerPage, SecondsSince(start));
  return names;
}

// The best of a few runs of decoding every picture for the given box.
double BestDecodeSeconds(const std::vector<TJPEGImage>& pictures, int minWidth, int minHeight,
                         TDecodedPicture& last) {
  // Starts above any real time, so the first run always replaces it; the fastest of the runs is
  // kept.
  double best = 1e30;
  for (int run = 0; run < Repeats; ++run) {
    const auto start = TClock::now();
    // Only the last decode survives, so the caller can print the size that Decode gave for the
    // box.
    for (const TJPEGImage& picture : pictures) last = picture.Decode(minWidth, minHeight);
    best = std::min(best, SecondsSince(start));
  }
  return best;
}

bool PageAgainstFullSize(const std::vector<std::string>& names) {
  std::vector<TJPEGImage> pictures(names.size());
  const auto loadStart = TClock::now();
  // Loading is timed apart from decoding, so neither decode time includes reading the files.
  for (size_t i = 0; i < names.size(); ++i) pictures[i].LoadFromStoredFile(names[i]);
  const double loadSeconds = SecondsSince(loadStart);

  TDecodedPicture last;
  const double fullSeconds = BestDecodeSeconds(pictures, PhotoWidth, PhotoHeight, last);
  std::printf("full size: %dx%d\n", last.Width, last.Height);
  const double pageSeconds = BestDecodeSeconds(pictures, ThumbnailSide, ThumbnailSide, last);
  std::printf("page     : %dx%d\n", last.Width, last.Height);
  // For example, 2.0 s at full size and 1.1 s for the page give 0.55, which meets the 0.6 bar.
  const double ratio = pageSeconds / fullSeconds;
  std::printf("(a) loading %d headers: %.4f s\n", kPhotosPerPage, loadSeconds);
  std::printf(
      "(a) one page of %d at full size: %.3f s, scaled for %dx%d: %.3f s, ratio %.3f (bar %.1f): "
      "%s\n",
      kPhotosPerPage, fullSeconds, ThumbnailSide, ThumbnailSide, pageSeconds, ratio, PageRatioBar,
      ratio <= PageRatioBar ? "met" : "MISSED");
  return ratio <= PageRatioBar;
}

// 2,000 finds: each distinct photo hard-linked under many find names.
std::vector<std::string> LinkFinds(const fs::path& folder, const std::vector<std::string>& photos) {
  const fs::path findFolder = folder / "finds";
  fs::create_directories(findFolder);
  std::vector<std::string> names;
  for (int i = 0; i < FindCount; ++i) {
    names.push_back(StoredName(findFolder, i));
    // Names cycle over the distinct photos, i % count, so 2,000 finds take the disk space of only
    // one page of files.
    fs::create_hard_link(photos[static_cast<size_t>(i) % photos.size()], names.back());
  }
  return names;
}

bool MemoryOfManyFinds(const fs::path& folder, const std::vector<std::string>& photos) {
  const std::vector<std::string> names = LinkFinds(folder, photos);
  uintmax_t photoBytes = 0;
  // Counted once per name, so the total is as if every find were a file of its own.
  for (const std::string& name : names) photoBytes += fs::file_size(name);
  // Read before the reset, this peak still includes the full-size decodes of the page test.
  std::printf("(b) peak so far, making and decoding the full-size photos: %.1f MiB\n",
              StatusMiB("VmHWM"));
  if (!ResetPeakMemory())
    std::printf("note: the peak could not be reset; VmHWM includes the steps above\n");
  const double rssBefore = StatusMiB("VmRSS");

  std::vector<TJPEGImage> thumbnails(names.size());
  const auto start = TClock::now();
  // Every find is loaded; this and the page decode below are what the reset peak measures.
  for (size_t i = 0; i < names.size(); ++i) thumbnails[i].LoadFromStoredFile(names[i]);
  const double loadSeconds = SecondsSince(start);
  const double rssLoaded = StatusMiB("VmRSS");
  size_t heldBytes = 0;
  // Each find's cost is the object itself plus the bytes it reports holding.
  for (const TJPEGImage& thumbnail : thumbnails)
    heldBytes += sizeof thumbnail + thumbnail.HeldBytes();

  const auto pageStart = TClock::now();
  // The last page of finds, indices FindCount - kPhotosPerPage to FindCount - 1, as a user would
  // show it; the decoded pictures are discarded.
  for (int i = 0; i < kPhotosPerPage; ++i)
    thumbnails[FindCount - kPhotosPerPage + i].Decode(ThumbnailSide, ThumbnailSide);
  const double pageSeconds = SecondsSince(pageStart);
  const double peak = StatusMiB("VmHWM");

  std::printf(
      "(b) %d finds holding %.2f GB of photo bytes loaded in %.2f s; last page shown in %.3f s\n",
      FindCount, photoBytes / 1e9, loadSeconds, pageSeconds);
  std::printf("(b) the pictures hold %zu bytes, %zu a find\n", heldBytes, heldBytes / names.size());
  std::printf("(b) RSS before %.1f MiB, after loading %.1f MiB, peak %.1f MiB (bar %.0f MiB): %s\n",
              rssBefore, rssLoaded, peak, MemoryBarMiB, peak < MemoryBarMiB ? "met" : "MISSED");
  return peak < MemoryBarMiB;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  // The process id keeps two runs sharing a base folder apart.
  const fs::path folder = base / ("diruruzuz-bench-thumbnails-" + std::to_string(getpid()));
  fs::create_directories(folder);
  bool met = false;
  // Any std::exception is reported and leaves met false, so the folder is still removed and the
  // exit status is 1.
  try {
    const std::vector<std::string> photos = MakePhotos(folder);
    const bool pageMet = PageAgainstFullSize(photos);
    const bool memoryMet = MemoryOfManyFinds(folder, photos);
    // Both tests have already run, so a missed page bar still reports the memory figures.
    met = pageMet && memoryMet;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench-thumbnails: %s\n", error.what());
  }
  fs::remove_all(folder);
  return met ? 0 : 1;
}
