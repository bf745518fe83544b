// Scanning a card that serves its reads at a fixed rate, as a card reader on a slow bus or a
// device opened for direct reads does: every read costs its own length at 50 MB/s, and no
// read-ahead of the system's hides a read made twice or a pause between reads. Measured side
// by side in one run on a page-cached, camera-like image of 1 GiB:
//   - the scan's time as a ratio to the card's read time at that rate (its size / the rate),
//     with the disk buffer as the scanner uses it: each sector read once, the next window
//     read ahead while the current one is scanned and its finds stored (bar: at most 1.05);
//   - beside it, the same scan reading each sector once without reading ahead, and with the
//     buffer that reloads its whole window at every move and reads only when asked;
//   - for each, the raw bytes read through the volume interface per byte of the card, the
//     number of finds (the same for all three), and how late the slow card's sleeps woke in
//     all, which a busy machine adds to every read.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "rawdisk/OpenVolume.h"
#include "scanner/ScanHardDisk.h"
#include "tests/support/PhotoCard.h"
#include "tests/support/QuietList.h"
#include "tests/support/WatchedVolume.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int64_t kImageBytes = int64_t{1} << 30;
constexpr double kBytesPerSecond = 50e6;

struct TSlowScan {
  double Seconds = 0;
  double LateSeconds = 0;
  double RawReadRatio = 0;
  size_t Finds = 0;
};

TSlowScan ScanSlowCard(const std::string& image, TWindowReading reading) {
  TSilentProgressBar bar;
  TQuietList list;
  TNoMessagePump pump;
  auto volume =
      std::make_unique<fixtures::TWatchedVolume>(OpenVolumeAccess(image), kBytesPerSecond);
  fixtures::TWatchedVolume& watched = *volume;
  TScanSettings settings;
  settings.Volume = std::move(volume);
  settings.Reading = reading;
  const auto started = Clock::now();
  TScanHardDisk scanner(image, bar, list, pump, std::move(settings));
  TRecoveredFiles found;
  scanner.Scan(found);
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  return {seconds, watched.LateNanoseconds / 1e9,
          static_cast<double>(watched.BytesRead) / static_cast<double>(kImageBytes), found.size()};
}

}  // namespace

int main() {
  const fs::path work =
      fs::temp_directory_path() / ("diruruzuz-slow-card-" + std::to_string(::getpid()));
  fs::create_directories(work);
  ::setenv("TMPDIR", work.c_str(), 1);  // the scanner's temporary folder lies under it
  const std::string image = (work / "card.img").string();
  const fixtures::TPhotoCard card = fixtures::BuildPhotoCard(
      image, kImageBytes, kImageBytes / 2, 2 << 20, fixtures::CameraLikeKinds());
  const double readSeconds = kImageBytes / kBytesPerSecond;
  std::printf("image: %.0f MiB, %zu photos; read at %.0f MB/s it takes %.2f s\n",
              kImageBytes / 1048576.0, card.Laid.size(), kBytesPerSecond / 1e6, readSeconds);
  const fs::path scannerFolder = work / ("diruruzuz-" + std::to_string(::geteuid()));
  // The image on disk and in the page cache before any scan, so that no scan pays for
  // writing it back or reading it in.
  ::sync();
  fixtures::TWatchedVolume warm(OpenVolumeAccess(image));
  TVolumeGeometry geometry;
  warm.GetVolumeGeometry(image, geometry);
  std::vector<uint8_t> chunk(size_t{1} << 20);
  for (int64_t sector = 0; sector * 512 < kImageBytes; sector += 2048) {
    warm.ReadSectors(0, static_cast<uint32_t>(sector), 2048, chunk.data());
  }

  struct TDesign {
    const char* Name;
    TWindowReading Reading;
  };
  const TDesign designs[] = {
      {"each sector once, next window read ahead", TScanSettings{}.Reading},
      {"each sector once, no read-ahead", {.KeepHeldSectors = true, .ReadAhead = false}},
      {"whole window reloaded at each move, no read-ahead",
       {.KeepHeldSectors = false, .ReadAhead = false}},
  };
  double ratio = 0;
  bool sameFinds = true;
  size_t finds = 0;
  for (const TDesign& design : designs) {
    fs::remove_all(scannerFolder);
    const TSlowScan scan = ScanSlowCard(image, design.Reading);
    const double timeRatio = scan.Seconds / readSeconds;
    if (&design == &designs[0]) {
      ratio = timeRatio;
      finds = scan.Finds;
    }
    sameFinds = sameFinds && scan.Finds == finds;
    std::printf(
        "%s: scan %.2f s, scan/read time %.3f, raw bytes read / card size %.3f, %zu finds "
        "(reads ended %.2f s late in all)\n",
        design.Name, scan.Seconds, timeRatio, scan.RawReadRatio, scan.Finds, scan.LateSeconds);
  }
  std::printf("scan/read time with each sector once and read-ahead: %.3f (bar: at most 1.05)\n",
              ratio);
  fs::remove_all(work);
  return ratio <= 1.05 && sameFinds ? 0 : 1;
}
