// diruruzuz-scan [--sector-size N] SOURCE [DESTINATION]
// diruruzuz-scan --list-drives
//
// Scans a card (a block device or an image of one) for photos with the wizard's scanner and
// store, prints "<find index> <offset> <size>" per find as it is found and, given a
// DESTINATION, writes every find there as RECOVEREDPHOTO<find index>.jpg.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "rawdisk/GetRemovableDrives.h"
#include "scanner/FileIO.h"
#include "scanner/PhotoRecovery.h"
#include "scanner/ScanHardDisk.h"
#include "scanner/TempFolder.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFailed = 1;

struct TArguments {
  int32_t SectorSize = 0;
  std::string Source;
  std::string Destination;
};

[[noreturn]] void Usage(const char* why) {
  std::fprintf(stderr, "diruruzuz-scan: %s\nusage: diruruzuz-scan [--sector-size N] SOURCE [DESTINATION]\n       diruruzuz-scan --list-drives\n", why);
  std::exit(kExitUsage);
}

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "diruruzuz-scan: %s\n", message.c_str());
  std::exit(kExitFailed);
}

int32_t ParseSectorSize(const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || value < 1 || value > (1 << 20)) {
    Usage("--sector-size wants a whole number of bytes from 1 to 1048576");
  }
  return static_cast<int32_t>(value);
}

TArguments ParseArguments(int argc, char** argv) {
  TArguments arguments;
  int next = 1;
  if (next < argc && std::strcmp(argv[next], "--sector-size") == 0) {
    if (next + 1 >= argc) Usage("--sector-size needs a value");
    arguments.SectorSize = ParseSectorSize(argv[next + 1]);
    next += 2;
  }
  if (next >= argc) Usage("no SOURCE given");
  if (argc - next > 2) Usage("too many arguments");
  arguments.Source = argv[next];
  if (next + 1 < argc) arguments.Destination = argv[next + 1];
  return arguments;
}

void CheckWritable(const std::string& folder) {
  std::string reason;
  if (!ProveFolderWritable(folder, &reason)) Fail(FileErrorText("write to", folder, reason));
}

// Progress with throughput on standard error, only when a person is watching it.
class TTerminalProgress : public TProgressBar {
 public:
  explicit TTerminalProgress(int64_t bytesPerUnit) : BytesPerUnit(bytesPerUnit) {}
  void SetMax(int32_t value) override { Maximum = value; }
  void SetMin(int32_t value) override { Minimum = value; }
  int32_t Max() const override { return Maximum; }
  // Redrawn ten times a second at most, and once at the end.
  void SetPosition(int32_t value) override {
    if (!Shown) return;
    const auto now = std::chrono::steady_clock::now();
    if (value != Maximum && now - LastDrawn < std::chrono::milliseconds(100)) return;
    LastDrawn = now;
    const double seconds = std::chrono::duration<double>(now - Started).count();
    const double megabytes = static_cast<double>(value) * BytesPerUnit / 1e6;
    const double percent = Maximum > Minimum ? 100.0 * (value - Minimum) / (Maximum - Minimum) : 100.0;
    std::fprintf(stderr, "\r%5.1f%%  %9.1f MB  %7.1f MB/s", percent, megabytes,
                 seconds > 0 ? megabytes / seconds : 0.0);
    if (value == Maximum) std::fputc('\n', stderr);
  }
  void SetBytesPerUnit(int64_t bytes) { BytesPerUnit = bytes; }
  // Clears the progress line, so that a line printed to the same terminal stands alone.
  void ClearLine() const {
    if (Shown) std::fputs("\r\033[K", stderr);
  }

 private:
  const bool Shown = ::isatty(STDERR_FILENO) == 1;
  const std::chrono::steady_clock::time_point Started = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point LastDrawn{};
  int64_t BytesPerUnit;
  int32_t Maximum = 0;
  int32_t Minimum = 0;
};

class TPrintedFinds : public TFoundFilesList {
 public:
  explicit TPrintedFinds(const TTerminalProgress& progress) : Progress(progress) {}
  void AddRow(const TFoundRow&, const TRecoveredFile& find) override {
    Progress.ClearLine();
    std::printf("%zu %lld %u\n", Count++, static_cast<long long>(find.Offset), find.Size);
    std::fflush(stdout);
  }
  void ScrollToLastRow() override {}

 private:
  const TTerminalProgress& Progress;
  size_t Count = 0;
};

// Says which of the written photos are incomplete.
class TIncompleteWarnings : public TRecoveringList {
 public:
  void AddRow(size_t, const TRecoveredPhoto& photo) override {
    if (photo.Whole) return;
    std::fprintf(stderr, "diruruzuz-scan: %s is incomplete: its temporary file could not be stored whole\n",
                 photo.Path.c_str());
  }
  void ScrollToLastRow() override {}
};

// Writes every find through the wizard's own recovery.
void WriteFinds(TRecoveredFiles finds, const std::string& destination) {
  for (TRecoveredFile& find : finds) find.Selected = true;
  TSilentProgressBar bar;
  TIncompleteWarnings warnings;
  TNoMessagePump pump;
  try {
    RecoverSelected(finds, destination, bar, warnings, pump);
  } catch (const EFileError& error) {
    Fail(error.what());
  }
}

// Prints the root of every removable drive that holds a medium, one a line.
int ListDrives() {
  TDriveArray drives;
  try {
    GetRemovableDrives(drives);
  } catch (const std::exception& error) {
    Fail(error.what());
  }
  for (const std::string& drive : drives) std::printf("%s\n", drive.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--list-drives") == 0) return ListDrives();
  const TArguments arguments = ParseArguments(argc, argv);
  if (!arguments.Destination.empty()) CheckWritable(arguments.Destination);

  TTerminalProgress progress(512);
  TPrintedFinds printed(progress);
  TNoMessagePump pump;
  TRecoveredFiles finds;
  int64_t unreadable = 0;
  std::shared_ptr<TTempFolderLock> tempFolderLock;  // held until the finds are written
  try {
    TScanSettings settings;
    settings.ImageSectorSize = arguments.SectorSize;
    TScanHardDisk scanner(arguments.Source, progress, printed, pump, std::move(settings));
    progress.SetBytesPerUnit(scanner.GetBytesPerSector());
    scanner.Scan(finds);
    unreadable = scanner.GetUnreadableSectors();
    tempFolderLock = scanner.GetTempFolderLock();
  } catch (const std::exception& error) {
    Fail(error.what());
  }

  size_t notStored = 0;
  for (const TRecoveredFile& find : finds) notStored += find.Stored ? 0 : 1;
  std::fprintf(stderr, "%zu photos found; %lld unreadable sectors read as zeros\n", finds.size(),
               static_cast<long long>(unreadable));
  if (!arguments.Destination.empty()) {
    WriteFinds(finds, arguments.Destination);
    std::fprintf(stderr, "written to %s\n", arguments.Destination.c_str());
  }
  if (notStored > 0) {
    Fail(std::to_string(notStored) + " finds could not be kept whole in the temporary folder (is it full?)");
  }
  return 0;
}
