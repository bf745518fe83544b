// Scan speed and memory, measured side by side in one run on a page-cached 1 GiB image about
// half full of photos:
//   - the headless tool's scan, as a ratio to copying the image into the same temporary
//     folder with reads and writes, as any program that reads the bytes must (bar: at most
//     0.8); cp's in-kernel copy, which never brings the bytes to a program, is printed too;
//   - the tool's peak resident memory (bar: under 150 MiB, whatever the volume's size);
//   - the raw bytes read through the volume interface as a ratio to the volume's size (bar:
//     at most 1.02, each byte read about once), with the buffer that reloads its whole window
//     at every move beside it;
//   - a scan with a pump that counts every call, as a ratio to one with a pump that does
//     nothing (the pump must cost next to nothing);
//   - the finds byte-identical to the photos laid in, with the wizard's signature and with
//     any JPEG start (bar: every photo, but those that start with a table only with the
//     latter). The card is camera-like: Exif photos, multi-picture files, photos that start
//     with a table.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/ChildProcess.h"
#include "rawdisk/OpenVolume.h"
#include "scanner/FileIO.h"
#include "scanner/ScanHardDisk.h"
#include "scanner/StoredForm.h"
#include "tests/support/PhotoCard.h"
#include "tests/support/QuietList.h"
#include "tests/support/WatchedVolume.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int64_t kImageBytes = int64_t{1} << 30;
constexpr int kRounds = 3;

// Runs a command to its end; its time and peak resident memory. A failed run ends the bench.
TChild RunChildOrExit(const std::vector<std::string>& arguments) {
  const TChild run = RunChild(arguments);
  if (run.Status != 0) {
    std::fprintf(stderr, "%s failed\n", arguments[0].c_str());
    std::exit(1);
  }
  return run;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

size_t CountLaid(const fixtures::TPhotoCard& card, fixtures::TJpegKind kind) {
  size_t count = 0;
  for (const auto& [offset, index] : card.Laid) count += card.Kinds[index] == kind ? 1 : 0;
  return count;
}

// Photos of 1 to 4 MB with as much noise again after each, until half the image.
fixtures::TPhotoCard BuildImage(const std::string& path) {
  fixtures::TPhotoCard card = fixtures::BuildPhotoCard(path, kImageBytes, kImageBytes / 2, 2 << 20,
                                                       fixtures::CameraLikeKinds());
  std::printf(
      "image: %.0f MiB, %zu photos (%zu multi-picture, %zu starting with a table), "
      "about %.0f MiB of them\n",
      kImageBytes / 1048576.0, card.Laid.size(), CountLaid(card, fixtures::TJpegKind::MultiPicture),
      CountLaid(card, fixtures::TJpegKind::DqtFirst), kImageBytes / 2 / 1048576.0);
  return card;
}

// Before each timed run: the writes of the last one on the disk, and the disk settled,
// so that no run pays for another's.
void Settle() {
  ::sync();
  std::this_thread::sleep_for(std::chrono::seconds(1));
}

// Copying the image as a program that reads its bytes does: read and write, 1 MiB at a time.
double TimeCopy(const std::string& from, const std::string& to) {
  const auto started = Clock::now();
  const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  const int target = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  std::vector<uint8_t> chunk(1 << 20);
  for (;;) {
    const ssize_t got = ::read(source, chunk.data(), chunk.size());
    if (got <= 0) break;
    if (::write(target, chunk.data(), static_cast<size_t>(got)) != got) {
      std::fprintf(stderr, "cannot copy the image\n");
      std::exit(1);
    }
  }
  ::close(source);
  ::close(target);
  return std::chrono::duration<double>(Clock::now() - started).count();
}

void PageCache(const std::string& path) {
  RunChildOrExit({"cat", path});
}

class TCountingPump : public TMessagePump {
 public:
  uint64_t Polls = 0;

 protected:
  void Poll() override { ++Polls; }
};

double ScanInProcess(const std::string& image, TMessagePump& pump) {
  TSilentProgressBar bar;
  TQuietList list;
  const auto started = Clock::now();
  TScanHardDisk scanner(image, bar, list, pump);
  TRecoveredFiles found;
  scanner.Scan(found);
  return std::chrono::duration<double>(Clock::now() - started).count();
}

// Raw bytes that one scan reads through the volume interface, per byte of the volume.
double RawReadRatio(const std::string& image, TWindowReading reading) {
  TSilentProgressBar bar;
  TQuietList list;
  TNoMessagePump pump;
  auto volume = std::make_unique<fixtures::TWatchedVolume>(OpenVolumeAccess(image));
  fixtures::TWatchedVolume& watched = *volume;
  TScanSettings settings;
  settings.Volume = std::move(volume);
  settings.Reading = reading;
  TScanHardDisk scanner(image, bar, list, pump, std::move(settings));
  TRecoveredFiles found;
  scanner.Scan(found);
  return static_cast<double>(watched.BytesRead) / static_cast<double>(scanner.GetVolumeSize());
}

struct TWholeCount {
  size_t Finds = 0;
  size_t Whole = 0;  // byte-identical to the photo laid at the find's offset
};

TWholeCount CountWholeFinds(const std::string& image, const fixtures::TPhotoCard& card,
                            bool anyStart) {
  TSilentProgressBar bar;
  TQuietList list;
  TNoMessagePump pump;
  TScanSettings settings;
  settings.AnyJpegStart = anyStart;
  TScanHardDisk scanner(image, bar, list, pump, std::move(settings));
  TRecoveredFiles found;
  scanner.Scan(found);
  const std::map<int64_t, size_t> photoAt(card.Laid.begin(), card.Laid.end());
  TWholeCount count{found.size(), 0};
  for (const TRecoveredFile& find : found) {
    const auto laid = photoAt.find(find.Offset);
    if (laid == photoAt.end() || find.Size != card.Photos[laid->second].size()) continue;
    TBuffData stored = ReadWholeFile(find.FileName);
    FlipTopBits(stored.data(), stored.size());
    count.Whole += stored == card.Photos[laid->second] ? 1 : 0;
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string tool = argc > 1 ? argv[1] : "build/tools/diruruzuz-scan";
  const fs::path work =
      fs::temp_directory_path() / ("diruruzuz-bench-" + std::to_string(::getpid()));
  fs::create_directories(work);
  ::setenv("TMPDIR", work.c_str(), 1);  // the scanner's temporary folder lies under it
  const std::string image = (work / "card.img").string();
  const fixtures::TPhotoCard card = BuildImage(image);
  PageCache(image);

  std::vector<double> copies;
  std::vector<double> kernelCopies;
  std::vector<double> scans;
  long peakKiB = 0;
  const std::string copy = (work / "copy.img").string();
  const fs::path scannerFolder = work / ("diruruzuz-" + std::to_string(::geteuid()));
  for (int round = 0; round < kRounds; ++round) {
    Settle();
    copies.push_back(TimeCopy(image, copy));
    fs::remove(copy);
    Settle();
    kernelCopies.push_back(RunChildOrExit({"cp", image, copy}).Seconds);
    fs::remove(copy);
    fs::remove_all(scannerFolder);  // the scan writes fresh files, as the copies do
    Settle();
    const TChild scan = RunChildOrExit({tool, image});
    scans.push_back(scan.Seconds);
    peakKiB = std::max(peakKiB, scan.PeakKiB);
  }
  const double ratio = Median(scans) / Median(copies);
  std::printf("copy %.3f s, scan %.3f s: scan/copy %.2f (bar: at most 0.80)\n", Median(copies),
              Median(scans), ratio);
  std::printf("(cp, which copies inside the kernel without reading the bytes: %.3f s)\n",
              Median(kernelCopies));
  std::printf("scan peak resident memory %.1f MiB (bar: under 150 MiB)\n", peakKiB / 1024.0);

  std::vector<double> quiet;
  std::vector<double> counted;
  uint64_t calls = 0;
  // Alternating which goes first, so that neither always meets a warmer cache.
  for (int round = 0; round < 2 * kRounds; ++round) {
    TNoMessagePump none;
    TCountingPump counting;
    if (round % 2 == 0) quiet.push_back(ScanInProcess(image, none));
    counted.push_back(ScanInProcess(image, counting));
    if (round % 2 == 1) quiet.push_back(ScanInProcess(image, none));
    calls = counting.CallCount();
  }
  std::printf("scan with a counting pump %.3f s, with none %.3f s: %.2f (%llu calls)\n",
              Median(counted), Median(quiet), Median(counted) / Median(quiet),
              static_cast<unsigned long long>(calls));

  fs::remove_all(scannerFolder);
  const double rawRead = RawReadRatio(image, TScanSettings{}.Reading);
  fs::remove_all(scannerFolder);
  const double wholeWindowsRead =
      RawReadRatio(image, TWindowReading{.KeepHeldSectors = false, .ReadAhead = false});
  std::printf(
      "raw bytes read / volume size %.3f (bar: at most 1.02); reloading whole windows %.3f\n",
      rawRead, wholeWindowsRead);
  fs::remove_all(scannerFolder);

  const size_t laid = card.Laid.size();
  const size_t signatureLaid = laid - CountLaid(card, fixtures::TJpegKind::DqtFirst);
  const TWholeCount signature = CountWholeFinds(image, card, false);
  fs::remove_all(scannerFolder);
  const TWholeCount anyStart = CountWholeFinds(image, card, true);
  std::printf(
      "finds byte-identical to the photos laid, with the signature: %zu of %zu finds "
      "(bar: %zu, all but those starting with a table)\n",
      signature.Whole, signature.Finds, signatureLaid);
  std::printf(
      "finds byte-identical to the photos laid, with any JPEG start: %zu of %zu finds "
      "(bar: %zu, every photo)\n",
      anyStart.Whole, anyStart.Finds, laid);
  const bool whole = signature.Whole == signatureLaid && signature.Finds == signatureLaid &&
                     anyStart.Whole == laid && anyStart.Finds == laid;
  fs::remove_all(work);
  return ratio <= 0.8 && peakKiB < 150 * 1024 && rawRead <= 1.02 && whole ? 0 : 1;
}
