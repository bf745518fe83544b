// Photos in pieces, measured side by side in one run with reassembly on and off:
//   - on the project's camera-like cards with photos in two and three pieces (clusters of
//     4 KiB and 32 KiB): the photos laid in pieces that come back byte for byte, and the scan
//     time;
//   - on a page-cached card of large photos without pieces: the scan time, which reassembly
//     must hardly change. The look at each find's coded data is one more pass over it in
//     memory: a few per cent of a scan that reads from the page cache at memory speed (bar:
//     at most 1.15 times the scan without it), far under one per cent of a card's read time.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "scanner/FileIO.h"
#include "scanner/ScanHardDisk.h"
#include "scanner/StoredForm.h"
#include "tests/support/PhotoCard.h"
#include "tools/fixtures/CameraCard.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;
constexpr int64_t kPlainCardBytes = int64_t{512} << 20;

class TQuietList : public TFoundFilesList {
 public:
  void AddRow(const TFoundRow&, const TRecoveredFile&) override {}
  void ScrollToLastRow() override {}
};

struct TScanRun {
  double Seconds = 0;
  TRecoveredFiles Found;
  int64_t BytesDecoded = 0;
};

TScanRun Scan(const std::string& image, bool reassemble) {
  TSilentProgressBar bar;
  TQuietList list;
  TNoMessagePump pump;
  TScanSettings settings;
  settings.ReassemblePieces = reassemble;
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
      "card of %zu photos without pieces (%lld MiB): scan %.3f s with reassembly, %.3f s "
      "without: %.2f (bar: at most 1.15); %lld bytes decoded\n",
      photos, static_cast<long long>(kPlainCardBytes >> 20), Median(on), Median(off), ratio,
      static_cast<long long>(decoded));
  return ratio <= 1.15;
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
