// Photos in pieces on a card that lived a camera's life (FAT32, 1 GiB and 32 KiB clusters
// by default), measured in one run:
//   - the photos in pieces that the headless tool brings back byte for byte, out of those
//     whose pieces are all still on the card (bar: all of them);
//   - the tool's scan of the page-cached image with reassembly, against the same with
//     --no-reassembly and against reading the image once; its peak memory (bar: under
//     150 MiB);
//   - the scan through a volume that serves its reads at 50 MB/s, against the time that
//     reading the card takes at that rate (bar: at most 1.05 times);
//   - PhotoRec (only JPEG searched) and recoverjpeg on the same image, when installed
//     (scripts/install-bench-deps.sh): the scan with reassembly at most half PhotoRec's
//     time, the scan without at most 0.8 times recoverjpeg's.
//
//   bench-camera-life DIRURUZUZ-SCAN [--size-mib N] [--cluster-kib N] [--seed N] [--exfat]
//                     [--keep-card PATH]
// --keep-card copies the card's image to PATH, to profile the scan on it afterwards.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/ChildProcess.h"
#include "rawdisk/OpenVolume.h"
#include "scanner/FileIO.h"
#include "scanner/ScanHardDisk.h"
#include "tests/support/QuietList.h"
#include "tests/support/WatchedVolume.h"
#include "tools/fixtures/CameraLife.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kCardBytesPerSecond = 50e6;
constexpr int kRounds = 3;

struct TBenchOptions {
  std::string Tool;
  std::string KeptCard;
  fixtures::TCameraLifeOptions Life;
};

[[noreturn]] void Usage() {
  std::fputs(
      "usage: bench-camera-life DIRURUZUZ-SCAN [--size-mib N] [--cluster-kib N] [--seed N] "
      "[--exfat] [--keep-card PATH]\n",
      stderr);
  std::exit(2);
}

TBenchOptions ParseOptions(int argc, char** argv) {
  TBenchOptions options;
  options.Life.CardBytes = int64_t{1024} << 20;
  options.Life.ClusterBytes = 32768;
  options.Life.SmallestPhoto = 1 << 20;
  options.Life.LargestPhoto = 5 << 20;
  options.Life.KeepBytes = false;
  for (int at = 1; at < argc; ++at) {
    const std::string option = argv[at];
    const bool hasValue = at + 1 < argc;
    if (option == "--size-mib" && hasValue) {
      options.Life.CardBytes = std::atoll(argv[++at]) << 20;
    } else if (option == "--cluster-kib" && hasValue) {
      options.Life.ClusterBytes = std::atoi(argv[++at]) * 1024;
    } else if (option == "--seed" && hasValue) {
      options.Life.Seed = unsigned(std::atoi(argv[++at]));
    } else if (option == "--keep-card" && hasValue) {
      options.KeptCard = argv[++at];
    } else if (option == "--exfat") {
      options.Life.System = fixtures::TFileSystem::ExFat;
    } else if (option.starts_with("--") || !options.Tool.empty()) {
      Usage();
    } else {
      options.Tool = option;
    }
  }
  if (options.Tool.empty()) Usage();
  return options;
}

bool Installed(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Reads the whole image once, 1 MiB at a time, as a program that looks at every byte does.
double TimeReading(const std::string& image) {
  const auto started = Clock::now();
  const int file = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
  std::vector<char> chunk(1 << 20);
  while (::read(file, chunk.data(), chunk.size()) > 0) {
  }
  ::close(file);
  return std::chrono::duration<double>(Clock::now() - started).count();
}

struct TToolRun {
  TChild Child;
  std::map<int64_t, fs::path> Written;  // each find's file, by its offset
};

TToolRun RunTool(const TBenchOptions& options, const std::string& image, const fs::path& out,
                 bool reassemble) {
  fs::remove_all(out);
  std::vector<std::string> arguments{options.Tool};
  if (!reassemble) arguments.push_back("--no-reassembly");
  arguments.push_back(image);
  arguments.push_back(out.string());
  const std::string listing = out.string() + ".txt";
  TToolRun run{RunChild(arguments, listing), {}};
  if (run.Child.Status != 0) {
    std::fprintf(stderr, "%s failed with %d\n", options.Tool.c_str(), run.Child.Status);
    std::exit(1);
  }
  std::ifstream lines(listing);
  long long index = 0, offset = 0, size = 0;
  while (lines >> index >> offset >> size)
    run.Written[offset] = out / ("RECOVEREDPHOTO" + std::to_string(index) + ".jpg");
  return run;
}

// Pieces of a photo whose places are kept, for naming the photos missed.
constexpr size_t kPiecesRecorded = 4;

// What the bench keeps of each photo once the card is written.
struct TPhotoRecord {
  int64_t FirstOffset = 0;
  uint64_t Checksum = 0;
  bool InPieces = false;
  bool Intact = false;
  int PieceCount = 0;
  std::array<fixtures::TLaidPiece, kPiecesRecorded> Pieces{};
};

struct TWholeCount {
  size_t OnTheCard = 0;  // photos in pieces whose pieces are all on the card
  size_t Whole = 0;      // of those, written byte for byte
  size_t OneRun = 0;     // photos in one run, all on the card
  size_t OneRunWhole = 0;
  std::vector<const TPhotoRecord*> Missed;  // photos in pieces on the card, not back whole
};

TWholeCount CountWhole(const std::vector<TPhotoRecord>& photos, const TToolRun& run) {
  TWholeCount count;
  for (const TPhotoRecord& photo : photos) {
    if (!photo.Intact) continue;
    (photo.InPieces ? count.OnTheCard : count.OneRun) += 1;
    const auto written = run.Written.find(photo.FirstOffset);
    const bool whole = written != run.Written.end() &&
                       fixtures::LifeChecksum(ReadWholeFile(written->second.string())) == photo.Checksum;
    if (whole) (photo.InPieces ? count.Whole : count.OneRunWhole) += 1;
    if (!whole && photo.InPieces) count.Missed.push_back(&photo);
  }
  return count;
}

// Lives the card's life, writes its image and keeps the photos' records.
std::vector<TPhotoRecord> LiveCardsLife(const fixtures::TCameraLifeOptions& options,
                                        const std::string& image) {
  const auto living = Clock::now();
  const fixtures::TCameraLife life(options);
  life.Image().WriteTo(image);
  std::vector<TPhotoRecord> photos;
  size_t deleted = 0, inPieces = 0, writtenOver = 0;
  for (const fixtures::TLifePhoto& photo : life.Photos()) {
    TPhotoRecord record{photo.Pieces.front().Offset, photo.Checksum, photo.Pieces.size() > 1,
                        photo.Intact, int(photo.Pieces.size()), {}};
    for (size_t piece = 0; piece < std::min(kPiecesRecorded, photo.Pieces.size()); ++piece)
      record.Pieces[piece] = photo.Pieces[piece];
    photos.push_back(record);
    deleted += photo.Deleted;
    inPieces += photo.Pieces.size() > 1;
    writtenOver += !photo.Intact;
  }
  std::printf(
      "card: %s, %lld MiB, %d KiB clusters, seed %u: %zu photos shot in %d rounds, %zu deleted, "
      "%zu in pieces, %zu written over (made in %.1f s)\n",
      fixtures::FileSystemName(options.System), static_cast<long long>(options.CardBytes >> 20),
      options.ClusterBytes / 1024, options.Seed, life.Photos().size(), options.Rounds, deleted,
      inPieces, writtenOver, std::chrono::duration<double>(Clock::now() - living).count());
  std::fflush(stdout);
  return photos;
}

// The scan of the card served at a card's rate, in this process: no temporary file of the
// bench's own is read meanwhile.
double TimeSlowScan(const std::string& image) {
  TSilentProgressBar bar;
  TQuietList list;
  TNoMessagePump pump;
  TScanSettings settings;
  settings.Volume =
      std::make_unique<fixtures::TWatchedVolume>(OpenVolumeAccess(image), kCardBytesPerSecond);
  // The slowed image stands for a card, of which the scan keeps a copy as of a card.
  settings.KeepCopyOfCard = true;
  const auto started = Clock::now();
  TScanHardDisk scanner(image, bar, list, pump, std::move(settings));
  TRecoveredFiles found;
  scanner.Scan(found);
  return std::chrono::duration<double>(Clock::now() - started).count();
}

// A peer's time on the image, its output in `out`; negative when it is not installed.
double TimePeer(const std::string& name, const std::vector<std::string>& arguments,
                const fs::path& out) {
  if (!Installed(arguments.front())) {
    std::printf("%s: not installed (scripts/install-bench-deps.sh)\n", name.c_str());
    return -1;
  }
  fs::remove_all(out);
  fs::create_directories(out);
  const TChild run = RunChild(arguments, (out / "output.txt").string(), out.string());
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(out))
    files += entry.is_regular_file() && entry.path().extension() == ".jpg" ? 1 : 0;
  std::printf(
      "%s: %.2f s (%.2f s of CPU), %zu JPEG files written, exit status %d, peak memory "
      "%.1f MiB\n",
      name.c_str(), run.Seconds, run.CpuSeconds, files, run.Status, run.PeakKiB / 1024.0);
  fs::remove_all(out);
  return run.Seconds;
}

const char* Verdict(bool met) {
  return met ? "met" : "NOT met";
}

}  // namespace

// The card is made in a process of its own, which hands back only the photos' records: a
// child's peak memory counts the pages of this process at the fork, and the memory that
// the card's builder freed would stay with this one.
std::vector<TPhotoRecord> MakeCard(const fixtures::TCameraLifeOptions& options,
                                   const std::string& image) {
  const std::string records = image + ".records";
  std::fflush(stdout);
  const pid_t maker = ::fork();
  if (maker == 0) {
    const std::vector<TPhotoRecord> photos = LiveCardsLife(options, image);
    std::ofstream out(records, std::ios::binary);
    out.write(reinterpret_cast<const char*>(photos.data()),
              std::streamsize(photos.size() * sizeof(TPhotoRecord)));
    out.close();
    std::fflush(stdout);
    ::_exit(out ? 0 : 1);
  }
  int status = 0;
  ::waitpid(maker, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the card could not be made\n");
    std::exit(1);
  }
  std::ifstream in(records, std::ios::binary);
  std::vector<TPhotoRecord> photos;
  TPhotoRecord photo;
  while (in.read(reinterpret_cast<char*>(&photo), sizeof photo)) photos.push_back(photo);
  return photos;
}

int main(int argc, char** argv) {
  const TBenchOptions options = ParseOptions(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const fs::path work =
      fs::temp_directory_path() / ("diruruzuz-camera-life-bench-" + std::to_string(::getpid()));
  fs::create_directories(work);
  ::setenv("TMPDIR", work.c_str(), 1);  // the scanner's temporary folder lies under it
  const std::string image = (work / "card.img").string();

  const std::vector<TPhotoRecord> photos = MakeCard(options.Life, image);
  if (!options.KeptCard.empty())
    fs::copy_file(image, options.KeptCard, fs::copy_options::overwrite_existing);

  TimeReading(image);  // into the page cache
  std::vector<double> reading;
  for (int round = 0; round < kRounds; ++round) reading.push_back(TimeReading(image));

  const TToolRun on = RunTool(options, image, work / "on", true);
  std::vector<double> offTimes;
  long offPeak = 0;
  TToolRun off;
  for (int round = 0; round < kRounds; ++round) {
    off = RunTool(options, image, work / "off", false);
    offTimes.push_back(off.Child.Seconds);
    offPeak = std::max(offPeak, off.Child.PeakKiB);
  }
  const TWholeCount wholeOn = CountWhole(photos, on);
  const TWholeCount wholeOff = CountWhole(photos, off);
  fs::remove_all(work / "on");
  fs::remove_all(work / "off");
  const double peakMiB = std::max(on.Child.PeakKiB, offPeak) / 1024.0;
  std::printf(
      "photos in pieces back whole: %zu of %zu whose pieces are all on the card (bar: all: %s); "
      "%zu without reassembly; photos in one run back whole: %zu of %zu\n",
      wholeOn.Whole, wholeOn.OnTheCard, Verdict(wholeOn.Whole == wholeOn.OnTheCard), wholeOff.Whole,
      wholeOn.OneRunWhole, wholeOn.OneRun);
  for (const TPhotoRecord* photo : wholeOn.Missed) {
    std::printf("  missed, in %d pieces:", photo->PieceCount);
    for (int piece = 0; piece < std::min<int>(kPiecesRecorded, photo->PieceCount); ++piece) {
      std::printf(" %lld+%lld", static_cast<long long>(photo->Pieces[size_t(piece)].Offset),
                  static_cast<long long>(photo->Pieces[size_t(piece)].Length));
    }
    std::printf("\n");
  }
  std::printf(
      "page-cached: scan %.2f s with reassembly (%.2f s of CPU), %.2f s with --no-reassembly "
      "(median of %d; %.2f s of CPU), reading the image once %.2f s\n",
      on.Child.Seconds, on.Child.CpuSeconds, Median(offTimes), kRounds, off.Child.CpuSeconds,
      Median(reading));
  std::printf("peak memory: %.1f MiB with reassembly, %.1f MiB without (bar: under 150 MiB: %s)\n",
              on.Child.PeakKiB / 1024.0, offPeak / 1024.0, Verdict(peakMiB < 150));

  // PhotoRec's own command language: the image, then the whole disk, every file type off
  // but JPEG, and the search; it writes recup_dir.N folders beside the /d prefix.
  const fs::path photorecOut = work / "photorec";
  const double photorec =
      TimePeer("PhotoRec",
               {"photorec", "/log", "/d", (photorecOut / "recup_dir").string(), "/cmd", image,
                "partition_none,fileopt,everything,disable,jpg,enable,search"},
               photorecOut);
  if (photorec > 0)
    std::printf("scan with reassembly / PhotoRec: %.2f (bar: at most 0.50: %s)\n",
                on.Child.Seconds / photorec, Verdict(on.Child.Seconds / photorec <= 0.5));
  const fs::path recoverjpegOut = work / "recoverjpeg";
  const double recoverjpeg = TimePeer(
      "recoverjpeg", {"recoverjpeg", "-q", "-m", "20971520", "-o", recoverjpegOut.string(), image},
      recoverjpegOut);
  if (recoverjpeg > 0)
    std::printf("scan with --no-reassembly / recoverjpeg: %.2f (bar: at most 0.80: %s)\n",
                Median(offTimes) / recoverjpeg, Verdict(Median(offTimes) / recoverjpeg <= 0.8));
  // Last: the scan in this process leaves its memory to any child forked after it.
  const double slow = TimeSlowScan(image);
  const double readTime = double(options.Life.CardBytes) / kCardBytesPerSecond;
  std::printf(
      "read at %.0f MB/s: scan %.2f s, reading the card %.2f s: %.3f (bar: at most 1.05: %s)\n",
      kCardBytesPerSecond / 1e6, slow, readTime, slow / readTime, Verdict(slow / readTime <= 1.05));

  fs::remove_all(work);
  return 0;
}
