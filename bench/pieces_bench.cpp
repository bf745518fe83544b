// Photos in pieces, measured side by side in one run with reassembly on and off:
//   - on the project's camera-like cards with photos in two and three pieces (clusters of
//     4 KiB and 32 KiB): the photos laid in pieces that come back byte for byte, and the scan
//     time;
//   - on a card of large photos without pieces, without restart markers: the scan time, which
//     reassembly must hardly change, page-cached (the processor's cost) and read at a card's
//     speed of 50 MB/s (the wall time a user waits). The look at each find's coded data is
//     one more pass over it in memory: a few per cent of a scan that reads from the page
//     cache at memory speed (bar: at most 1.15 times the scan without it). The photos that
//     look cannot vouch for are decoded too, every one at any speed, while the card's next
//     window is read: at card speed the scan takes no longer (bar: at most 1.05 times the
//     scan without it); page-cached, the decodes are what the scan waits for.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "rawdisk/OpenVolume.h"
#include "scanner/FileIO.h"
#include "scanner/ScanHardDisk.h"
#include "scanner/StoredForm.h"
#include "tests/support/PhotoCard.h"
#include "tests/support/QuietList.h"
#include "tests/support/WatchedVolume.h"
#include "tools/fixtures/CameraCard.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;
constexpr int64_t kPlainCardBytes = int64_t{512} << 20;
constexpr double kCardBytesPerSecond = 50e6;

struct TScanRun {
  double Seconds = 0;
  TRecoveredFiles Found;
  int64_t BytesDecoded = 0;
};

// `bytesPerSecond`: the card serves its reads at that rate; 0 reads the image as it is.
TScanRun Scan(const std::string& image, bool reassemble, double bytesPerSecond = 0) {
  TSilentProgressBar bar;
  TQuietList list;
  TNoMessagePump pump;
  TScanSettings settings;
  settings.ReassemblePieces = reassemble;
  if (bytesPerSecond > 0) {
    settings.Volume =
        std::make_unique<fixtures::TWatchedVolume>(OpenVolumeAccess(image), bytesPerSecond);
  }
  TScanRun run;
  const auto started = Clock::now();
  TScanHardDisk scanner(image, bar, list, pump, std::move(settings));
  scanner.Scan(run.Found);
  run.Seconds = std::chrono::duration<double>(Clock::now() - started).count();
  run.BytesDecoded = scanner.GetBytesDecoded();
  return run;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct TPiecesCount {
  size_t Laid = 0;         // photos laid in pieces
  size_t OnTheCard = 0;    // of those, with every piece still on the card
  size_t Whole = 0;        // whose find holds them byte for byte
};

TPiecesCount WholeInPieces(const fixtures::TCameraCard& card, const TRecoveredFiles& found) {
  std::map<int64_t, const TRecoveredFile*> byOffset;
  for (const TRecoveredFile& find : found) byOffset[find.Offset] = &find;
  TPiecesCount count;
  for (const fixtures::TCardPhoto& photo : card.Photos()) {
    if (photo.Pieces.size() < 2) continue;
    ++count.Laid;
    count.OnTheCard += photo.Complete ? 1 : 0;
    const auto find = byOffset.find(photo.Pieces.front().Offset);
    if (find == byOffset.end() || find->second->Size != photo.Bytes.size()) continue;
    TBuffData stored = ReadWholeFile(find->second->FileName);
    FlipTopBits(stored.data(), stored.size());
    count.Whole += stored == photo.Bytes ? 1 : 0;
  }
  return count;
}

// Scans with reassembly on and off in turn, so that neither always meets a warmer cache.
std::pair<std::vector<double>, std::vector<double>> TimeBoth(const std::string& image) {
  std::vector<double> on;
  std::vector<double> off;
  for (int round = 0; round < 2 * kRounds; ++round) {
    if (round % 2 == 0) off.push_back(Scan(image, false).Seconds);
    on.push_back(Scan(image, true).Seconds);
    if (round % 2 == 1) off.push_back(Scan(image, false).Seconds);
  }
  return {on, off};
}

bool FragmentedCard(const fs::path& work, int clusterBytes) {
  const fixtures::TCameraCard card = fixtures::MakeFragmentedCard(clusterBytes);
  const std::string image = (work / ("pieces-" + std::to_string(clusterBytes) + ".img")).string();
  card.Image().WriteTo(image);
  const TPiecesCount on = WholeInPieces(card, Scan(image, true).Found);
  const TPiecesCount off = WholeInPieces(card, Scan(image, false).Found);
  const auto [timesOn, timesOff] = TimeBoth(image);
  std::printf(
      "camera card, %2d KiB clusters: photos in pieces back whole %zu of %zu with reassembly "
      "(bar: %zu, those still whole on the card), %zu without; scan %.3f s "
      "vs %.3f s\n",
      clusterBytes / 1024, on.Whole, on.Laid, on.OnTheCard, off.Whole, Median(timesOn),
      Median(timesOff));
  return on.Whole == on.OnTheCard;
}

bool PlainCard(const fs::path& work) {
  const std::string image = (work / "plain.img").string();
  const size_t photos = fixtures::WritePhotoCard(image, kPlainCardBytes, kPlainCardBytes / 2, 4096);
  Scan(image, false);  // into the page cache
  const auto [on, off] = TimeBoth(image);
  const int64_t decoded = Scan(image, true).BytesDecoded;
  const double ratio = Median(on) / Median(off);
  std::printf(
      "card of %zu photos without pieces (%lld MiB), page-cached: scan %.3f s with reassembly, "
      "%.3f s without: %.2f (bar: at most 1.15); %.1f MiB decoded\n",
      photos, static_cast<long long>(kPlainCardBytes >> 20), Median(on), Median(off), ratio,
      decoded / 1048576.0);
  const TScanRun slowOn = Scan(image, true, kCardBytesPerSecond);
  const TScanRun slowOff = Scan(image, false, kCardBytesPerSecond);
  const double slowRatio = slowOn.Seconds / slowOff.Seconds;
  std::printf(
      "the same card read at %.0f MB/s: scan %.2f s with reassembly, %.2f s without: %.3f (bar: "
      "at most 1.05); %.1f MiB decoded\n",
      kCardBytesPerSecond / 1e6, slowOn.Seconds, slowOff.Seconds, slowRatio,
      slowOn.BytesDecoded / 1048576.0);
  return ratio <= 1.15 && slowRatio <= 1.05;
}

}  // namespace

int main() {
  const fs::path work =
      fs::temp_directory_path() / ("diruruzuz-pieces-bench-" + std::to_string(::getpid()));
  fs::create_directories(work);
  ::setenv("TMPDIR", work.c_str(), 1);  // the scanner's temporary folder lies under it
  const bool small = FragmentedCard(work, 4096);
  const bool large = FragmentedCard(work, 32768);
  const bool cheap = PlainCard(work);
  fs::remove_all(work);
  return small && large && cheap ? 0 : 1;
}
