// Cards made to hold the scan up, against ordinary ones, measured side by side in one run:
//   - the scan of a 64 MiB card whose every sector starts like a photo (FF D8 FF E0, a JFIF
//     header, zeros) against the scan of a 64 MiB card of ordinary photos in noise, as a
//     ratio (bar: within 3 times);
//   - the scan time of each crafted card of the tests (headers claiming 65500 x 65500
//     pixels, photos of one header and 64 KiB of data, copies of a 12-megapixel photo's first
//     KiB followed by another photo's data), with photos in pieces put together as the wizard
//     does;
//   - the decode checks and the thumbnail of the crafted photos: their time, and the blocks
//     the decoder went through against the bound the tests hold them to.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "picture/DecodeWork.h"
#include "picture/JPEGImage.h"
#include "scanner/DecodeCheck.h"
#include "scanner/ScanHardDisk.h"
#include "tests/support/PhotoCard.h"
#include "tests/support/QuietList.h"
#include "tools/fixtures/CraftedPhotos.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int64_t kCardBytes = int64_t{64} << 20;

double SecondsOf(const std::function<void()>& work) {
  const auto started = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - started).count();
}

struct TScanned {
  double Seconds = 0;
  size_t Finds = 0;
  int64_t Blocks = 0;  // decoded to put photos in pieces together
};

TScanned ScanImage(const std::string& image, const fs::path& temp) {
  TSilentProgressBar bar;
  TQuietList list;
  TNoMessagePump pump;
  TScanSettings settings;
  settings.TempFolder = temp.string() + "/";
  TRecoveredFiles found;
  int64_t blocks = 0;
  const double seconds = SecondsOf([&] {
    TScanHardDisk scanner(image, bar, list, pump, std::move(settings));
    scanner.Scan(found);
    blocks = scanner.GetBlocksDecoded();
  });
  return {seconds, found.size(), blocks};
}

std::string Written(const fixtures::TVolumeImageBuilder& card, const fs::path& folder,
                    const char* name) {
  const std::string path = (folder / name).string();
  card.WriteTo(path);
  return path;
}

void PrintCheck(const char* what, const std::vector<uint8_t>& photo) {
  TDecodeVerdict verdict;
  const double seconds = SecondsOf([&] { verdict = CheckDecoding(photo.data(), photo.size()); });
  std::printf("  %-44s %8.3f s  %10lld blocks of %10llu allowed\n", what, seconds,
              static_cast<long long>(verdict.BlocksWorked),
              static_cast<unsigned long long>(DecodeBlockBudget(photo.size())));
}

void PrintThumbnail(const char* what, const std::vector<uint8_t>& photo) {
  std::string outcome = "shown";
  const double seconds = SecondsOf([&] {
    TJPEGImage image;
    image.LoadFromMemory(photo.data(), photo.size());
    try {
      image.Decode(160, 120);
    } catch (const std::exception& error) {
      outcome = error.what();
    }
  });
  std::printf("  %-44s %8.3f s  %s\n", what, seconds, outcome.substr(0, 60).c_str());
}

}  // namespace

int main() {
  const fs::path folder = fs::temp_directory_path() / "diruruzuz-crafted-bench";
  fs::remove_all(folder);
  fs::create_directories(folder / "temp");

  const std::string starts = Written(fixtures::PhotoStartsCard(kCardBytes), folder, "starts.img");
  const std::string ordinary = (folder / "ordinary.img").string();
  fixtures::WritePhotoCard(ordinary, kCardBytes, kCardBytes / 2, 64 * 1024);
  const TScanned plain = ScanImage(ordinary, folder / "temp");
  const TScanned crafted = ScanImage(starts, folder / "temp");
  std::printf("64 MiB card, photo starts at every sector: %.2f s, %zu finds\n", crafted.Seconds,
              crafted.Finds);
  std::printf("64 MiB card of ordinary photos:            %.2f s, %zu finds\n", plain.Seconds,
              plain.Finds);
  std::printf("ratio: %.2f (bar: at most 3)\n\n", crafted.Seconds / plain.Seconds);

  std::printf("crafted cards, scanned with photos in pieces put together:\n");
  const struct {
    const char* What;
    fixtures::TVolumeImageBuilder Card;
  } cards[] = {
      {"ten 290-byte finds claiming 65500 x 65500", fixtures::HugeClaimCard(10)},
      {"70 KiB: such a header and 64 KiB of data", fixtures::HugeClaimWithDataCard()},
      {"ten 12 MP first KiBs, then 1 MB of data", fixtures::TruncatedHeadersCard(10, 1 << 20)},
  };
  for (const auto& card : cards) {
    const TScanned scanned = ScanImage(Written(card.Card, folder, "crafted.img"), folder / "temp");
    std::printf("  %-44s %8.3f s  %2zu finds  %10lld blocks of %10lld allowed\n", card.What,
                scanned.Seconds, scanned.Finds, static_cast<long long>(scanned.Blocks),
                static_cast<long long>(scanned.Finds * TFragmentJoin::kDecodeBlocks));
  }

  std::printf("\ndecode checks of crafted photos:\n");
  const auto huge = fixtures::HugeClaimPhoto(65500, 65500, fixtures::TJpegColour::Rgb, 290);
  const auto ink = fixtures::HugeClaimPhoto(65497, 65497, fixtures::TJpegColour::Cmyk, 369);
  const auto scans = fixtures::ManyEmptyScansPhoto(4000, 3000, 150'000, 5000);
  PrintCheck("290 bytes claiming 65500 x 65500", huge);
  PrintCheck("369 bytes of CMYK claiming 65497 x 65497", ink);
  PrintCheck("150 KB progressive, 5,000 empty scans", scans);
  std::printf("\nthumbnails of crafted photos:\n");
  PrintThumbnail("290 bytes claiming 65500 x 65500", huge);
  PrintThumbnail("369 bytes of CMYK claiming 65497 x 65497", ink);
  PrintThumbnail("150 KB progressive, 5,000 empty scans", scans);
  fs::remove_all(folder);
  return 0;
}
