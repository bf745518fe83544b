// diruruzuz-scan [--sector-size N] [--any-start] [--no-reassembly] SOURCE [DESTINATION]
// diruruzuz-scan --list-drives
//
// Scans a card (a block device or an image of one) for photos with the wizard's scanner and
// store, prints "<find index> <offset> <size>" per find as it is found and, given a
// DESTINATION, writes every find there as RECOVEREDPHOTO<find index>.jpg. With --any-start a
// photo may also start with SOI and any marker that can begin a JPEG header, not only the
// wizard's APP0, APP1 or COM. Photos that the card holds in two or three pieces are put
// together again unless --no-reassembly is given. A find on sectors the card could not read,
// and every area the card could not read, is named on standard error, and the tool then
// exits with 1. See Help() for the exit statuses.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "rawdisk/DestinationCheck.h"
#include "rawdisk/GetRemovableDrives.h"
#include "scanner/FileIO.h"
#include "scanner/PhotoRecovery.h"
#include "scanner/ScanHardDisk.h"
#include "scanner/TempFolder.h"

namespace {

// Scripts tell these apart; --help lists them and the README repeats them.
constexpr int kExitUsage = 2;
constexpr int kExitFailed = 1;

constexpr const char* kUsageLine =
    "usage: diruruzuz-scan [--sector-size N] [--any-start] [--no-reassembly] SOURCE "
    "[DESTINATION]\n"
    "       diruruzuz-scan --list-drives\n";

struct TArguments {
  int32_t SectorSize = 0;
  bool AnyJpegStart = false;
  bool Reassemble = true;
  std::string Source;
  std::string Destination;
};

[[noreturn]] void Usage(const std::string& why) {
  std::fprintf(stderr, "diruruzuz-scan: %s\n%s", why.c_str(), kUsageLine);
  std::exit(kExitUsage);
}

[[noreturn]] void Help() {
  std::fputs(kUsageLine, stdout);
  std::fputs(
      "\n"
      "Scans SOURCE, a memory card's block device (/dev/sdb1) or an image of one, for JPEG\n"
      "photos, sector by sector, and prints one line per find on standard output:\n"
      "  <find index> <offset in bytes> <size in bytes>\n"
      "SOURCE is only ever opened read-only. Progress goes to standard error when it is a\n"
      "terminal, and a summary line at the end.\n"
      "\n"
      "A photo that the card holds in two or three pieces (a camera writes new photos into\n"
      "the holes that deleted ones left) is put together again by its content: the find's\n"
      "line gives its first piece's offset and its whole size, and standard error names its\n"
      "pieces. A photo whose data breaks off and whose rest is not on the card is kept as it\n"
      "lies and named on standard error.\n"
      "\n"
      "With DESTINATION, every find is written there as RECOVEREDPHOTO<find index>.jpg, byte\n"
      "for byte as it lay on the card; a different file of that name is never replaced (the\n"
      "photo is then named RECOVEREDPHOTO<find index> (2).jpg). DESTINATION is created, once\n"
      "SOURCE opened, when it does not exist yet; its parent folder must exist. A DESTINATION on the volume being\n"
      "scanned is refused, since writing there would overwrite the deleted photos.\n"
      "\n"
      "Every find is kept meanwhile as a temporary file RECOVERED<find index>.TMP, every byte\n"
      "XOR 0x80, in the private folder $TMPDIR/diruruzuz-<uid>/, else\n"
      "/var/tmp/diruruzuz-<uid>/ when TMPDIR is not set, which one scan at a time may use.\n"
      "\n"
      "Options:\n"
      "  --sector-size N  the sector size of an image SOURCE in bytes, a power of two from 512\n"
      "                   to 65536; 512 when not given. A device's own sector size is used.\n"
      "  --any-start      also take a photo that starts with SOI and any marker that can begin\n"
      "                   a JPEG header (a quantisation or Huffman table, a frame, DRI, any\n"
      "                   APPn), not only APP0, APP1 or a comment as the wizard does\n"
      "  --no-reassembly  keep every find as one run of bytes, as it lies on the card: no\n"
      "                   photo is put together from pieces\n"
      "  --list-drives    print the removable drives that hold a medium, one a line, and exit\n"
      "  -h, --help       show this help and exit\n"
      "  --version        show the version and exit\n"
      "\n"
      "Exit status:\n"
      "  0  the scan finished, and every find was written when DESTINATION was given\n"
      "  1  something failed or was lost: SOURCE could not be read, DESTINATION could not\n"
      "     be created or written, a find could not be kept whole, sectors of the card\n"
      "     could not be read (a find on them is damaged, photos that lay there are lost),\n"
      "     or the card stopped responding; the message says what\n"
      "  2  the command line will not do: a bad option or argument, or a DESTINATION on the\n"
      "     volume being scanned; nothing was scanned or written\n",
      stdout);
  std::exit(0);
}

[[noreturn]] void Version() {
  std::puts("diruruzuz-scan " DIRURUZUZ_VERSION);
  std::exit(0);
}

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "diruruzuz-scan: %s\n", message.c_str());
  std::exit(kExitFailed);
}

// Prints the root of every removable drive that holds a medium, one a line.
[[noreturn]] void ListDrives() {
  TDriveArray drives;
  try {
    GetRemovableDrives(drives);
  } catch (const std::exception& error) {
    Fail(error.what());
  }
  for (const std::string& drive : drives) std::printf("%s\n", drive.c_str());
  std::exit(0);
}

// Sectors are powers of two; anything else would put sector starts where no card has them.
int32_t ParseSectorSize(const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  const bool powerOfTwo = value > 0 && (value & (value - 1)) == 0;
  if (*text == '\0' || *end != '\0' || !powerOfTwo || value < 512 || value > 65536) {
    Usage("--sector-size wants a power of two from 512 to 65536");
  }
  return static_cast<int32_t>(value);
}

TArguments ParseArguments(int argc, char** argv) {
  TArguments arguments;
  std::vector<std::string> operands;
  bool optionsEnded = false;
  for (int next = 1; next < argc; ++next) {
    const std::string argument = argv[next];
    if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
      operands.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--help" || argument == "-h") {
      Help();
    } else if (argument == "--version") {
      Version();
    } else if (argument == "--list-drives") {
      ListDrives();
    } else if (argument == "--sector-size") {
      if (next + 1 >= argc) Usage("--sector-size needs a value");
      arguments.SectorSize = ParseSectorSize(argv[++next]);
    } else if (argument == "--any-start") {
      arguments.AnyJpegStart = true;
    } else if (argument == "--no-reassembly") {
      arguments.Reassemble = false;
    } else {
      Usage("unknown option " + argument);
    }
  }
  if (operands.empty()) Usage("no SOURCE given");
  if (operands.size() > 2) Usage("too many arguments");
  arguments.Source = operands[0];
  if (operands.size() == 2) {
    if (operands[1].empty()) Usage("DESTINATION is empty");
    arguments.Destination = operands[1];
  }
  return arguments;
}

// Writing onto the volume being scanned would overwrite the very photos still to be found.
// Checked before DESTINATION is created, so that not even a folder lands there.
void RefuseDestinationOnSource(const TArguments& arguments) {
  if (!DestinationOnDrive(arguments.Destination, arguments.Source, TSystemTables{})) return;
  std::fprintf(
      stderr,
      "diruruzuz-scan: %s is on the volume being scanned, %s; choose a folder on another drive\n",
      arguments.Destination.c_str(), arguments.Source.c_str());
  std::exit(kExitUsage);
}

// Creates DESTINATION when it does not exist yet, in a parent folder that must.
void CreateDestination(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (fs::exists(fs::symlink_status(folder, error))) return;
  fs::path whole = fs::absolute(folder, error).lexically_normal();
  if (whole.filename().empty()) whole = whole.parent_path();  // "out/" names "out"
  const fs::path parent = whole.parent_path();
  if (!fs::is_directory(parent, error)) {
    Fail("Cannot create " + folder + ": its parent folder " + parent.string() + " does not exist");
  }
  if (!fs::create_directory(folder, error) && error)
    Fail(FileErrorText("create", folder, error.message()));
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
    const double percent =
        Maximum > Minimum ? 100.0 * (value - Minimum) / (Maximum - Minimum) : 100.0;
    std::fprintf(stderr, "\r%5.1f%%  %9.1f MB  %7.1f MB/s", percent, megabytes,
                 seconds > 0 ? megabytes / seconds : 0.0);
    if (value == Maximum) std::fputc('\n', stderr);
  }
  void SearchingForPieces(size_t done, size_t total) override {
    if (!Shown) return;
    std::fprintf(stderr, "\r\033[Klooking for the rest of photos in pieces: %zu %%",
                 total > 0 ? done * 100 / total : 100);
    if (done == total) std::fputc('\n', stderr);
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
  void AddRow(const TFoundRow&, const TRecoveredFile& find) override { Print(Count++, find); }
  // Once the whole card is read, a find put together from a piece found there, or cut short
  // where another photo's piece begins, is printed again: its later line is the one that holds.
  void UpdateRow(size_t index, const TFoundRow&, const TRecoveredFile& find) override {
    Print(index, find);
  }
  void ScrollToLastRow() override {}

 private:
  void Print(size_t index, const TRecoveredFile& find) const {
    Progress.ClearLine();
    std::printf("%zu %lld %u\n", index, static_cast<long long>(find.Offset), find.Size);
    std::fflush(stdout);
    if (find.Damage == TFindDamage::UnreadableSectors) {
      std::fprintf(stderr,
                   "diruruzuz-scan: find %zu at offset %lld is damaged: %lld of its sectors could "
                   "not be read\n",
                   index, static_cast<long long>(find.Offset),
                   static_cast<long long>(find.UnreadableSectors));
    }
    if (find.Pieces.size() > 1) TellPieces(index, find.Pieces);
  }

  // "find 3 was put together from 2 pieces: 1048576+65536 2162688+12345"
  void TellPieces(size_t index, const std::vector<TPiece>& pieces) const {
    std::string where;
    for (const TPiece& piece : pieces) {
      where += ' ';
      where += std::to_string(piece.Offset);
      where += '+';
      where += std::to_string(piece.Length);
    }
    std::fprintf(stderr, "diruruzuz-scan: find %zu was %s:%s\n", index,
                 PiecesText(pieces).c_str(), where.c_str());
  }

  const TTerminalProgress& Progress;
  size_t Count = 0;
};

// Names the finds that break off, once the whole card was searched for their rest.
void TellBrokenOff(const TRecoveredFiles& finds) {
  for (size_t index = 0; index < finds.size(); ++index) {
    const TRecoveredFile& find = finds[index];
    if (find.Damage == TFindDamage::RestUnreadable) {
      std::fprintf(stderr,
                   "diruruzuz-scan: find %zu at offset %lld breaks off part way: the rest of it "
                   "may lie on sectors the card could not read\n",
                   index, static_cast<long long>(find.Offset));
    } else if (find.Damage == TFindDamage::BrokenOff) {
      std::fprintf(stderr,
                   "diruruzuz-scan: find %zu at offset %lld breaks off part way: the rest of it "
                   "was not found on the card\n",
                   index, static_cast<long long>(find.Offset));
    }
  }
}

// Says which of the written photos are incomplete.
class TIncompleteWarnings : public TRecoveringList {
 public:
  void AddRow(size_t, const TRecoveredPhoto& photo) override {
    if (photo.Damage == TFindDamage::NotStoredWhole) {
      std::fprintf(stderr,
                   "diruruzuz-scan: %s is incomplete: it could be read neither from its "
                   "temporary file nor from the card\n",
                   photo.Path.c_str());
    } else if (photo.Damage == TFindDamage::UnreadableSectors) {
      std::fprintf(stderr,
                   "diruruzuz-scan: %s is damaged: zeros stand where the card could not be read\n",
                   photo.Path.c_str());
    }
  }
  void ScrollToLastRow() override {}
};

// "2 areas of the card (49152 sectors) could not be read: photos that lay there are lost
// (offset+length: 1048576+12582912 ...)", the first few areas named.
std::string BadAreasText(const std::vector<TSectorRange>& areas, int64_t bytesPerSector) {
  constexpr size_t kAreasNamed = 8;
  int64_t sectors = 0;
  std::string where;
  for (size_t area = 0; area < areas.size(); ++area) {
    sectors += areas[area].Length();
    if (area >= kAreasNamed) continue;
    where += ' ' + std::to_string(areas[area].First * bytesPerSector) + '+' +
             std::to_string(areas[area].Length() * bytesPerSector);
  }
  if (areas.size() > kAreasNamed) where += " and " + std::to_string(areas.size() - kAreasNamed) + " more";
  return std::to_string(areas.size()) + " areas of the card (" + std::to_string(sectors) +
         " sectors) could not be read: photos that lay there are lost (offset+length:" + where +
         ")";
}

// Writes every find through the wizard's own recovery; a find that the temporary folder
// could not keep whole is read again from SOURCE. Returns the photos written incomplete.
size_t WriteFinds(TRecoveredFiles finds, const TArguments& arguments) {
  for (TRecoveredFile& find : finds) find.Selected = true;
  TSilentProgressBar bar;
  TIncompleteWarnings warnings;
  TNoMessagePump pump;
  TCardReader card(arguments.Source, arguments.SectorSize);
  try {
    return RecoverSelected(finds, arguments.Destination, bar, warnings, pump, &card).Incomplete;
  } catch (const EFileError& error) {
    Fail(error.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  TreatFileSizeLimitAsWriteError();
  const TArguments arguments = ParseArguments(argc, argv);
  if (!arguments.Destination.empty()) RefuseDestinationOnSource(arguments);

  TTerminalProgress progress(512);
  TPrintedFinds printed(progress);
  TNoMessagePump pump;
  TRecoveredFiles finds;
  int64_t unreadable = 0;
  std::vector<TSectorRange> badAreas;
  int64_t bytesPerSector = 0;
  bool cardStopped = false;
  std::shared_ptr<TTempFolderLock> tempFolderLock;  // held until the finds are written
  try {
    TScanSettings settings;
    settings.ImageSectorSize = arguments.SectorSize;
    settings.AnyJpegStart = arguments.AnyJpegStart;
    settings.ReassemblePieces = arguments.Reassemble;
    TScanHardDisk scanner(arguments.Source, progress, printed, pump, std::move(settings));
    // Only once SOURCE opened: a scan that cannot begin leaves no folder behind.
    if (!arguments.Destination.empty()) {
      CreateDestination(arguments.Destination);
      CheckWritable(arguments.Destination);
    }
    bytesPerSector = scanner.GetBytesPerSector();
    progress.SetBytesPerUnit(bytesPerSector * scanner.GetSectorsPerProgressUnit());
    if (!scanner.GetTempFolderPassedOver().empty()) {
      std::fprintf(stderr,
                   "diruruzuz-scan: the temporary folder %s lies on %s; finds are kept in %s "
                   "instead\n",
                   scanner.GetTempFolderPassedOver().c_str(), arguments.Source.c_str(),
                   scanner.GetTempFolderPath().c_str());
    }
    scanner.Scan(finds);
    unreadable = scanner.GetUnreadableSectors();
    badAreas = scanner.GetUnreadableAreas();
    cardStopped = scanner.CardStoppedResponding();
    tempFolderLock = scanner.GetTempFolderLock();
  } catch (const std::exception& error) {
    Fail(error.what());
  }

  TellBrokenOff(finds);
  size_t notStored = 0;
  size_t damaged = 0;
  for (const TRecoveredFile& find : finds) {
    notStored += find.Stored ? 0 : 1;
    damaged += find.Damage == TFindDamage::UnreadableSectors ? 1 : 0;
  }
  std::fprintf(stderr, "%zu photos found; %lld unreadable sectors read as zeros\n", finds.size(),
               static_cast<long long>(unreadable));
  // Written from SOURCE, a find that the temporary folder could not keep is whole again.
  if (!arguments.Destination.empty()) {
    notStored = WriteFinds(finds, arguments);
    std::fprintf(stderr, "written to %s\n", arguments.Destination.c_str());
  }
  // Every reason why not all was recovered whole is told before the tool fails.
  bool whole = true;
  const auto tell = [&whole](const std::string& message) {
    std::fprintf(stderr, "diruruzuz-scan: %s\n", message.c_str());
    whole = false;
  };
  if (notStored > 0) {
    tell(std::to_string(notStored) +
         " finds could not be kept whole in the temporary folder (is it full?)" +
         (arguments.Destination.empty() ? "" : " nor read again from the card"));
  }
  if (damaged > 0) {
    tell(std::to_string(damaged) +
         " finds are damaged: parts of them could not be read from the card");
  }
  if (unreadable > 0) tell(BadAreasText(badAreas, bytesPerSector));
  if (cardStopped) tell("the card stopped responding: the rest of it could not be read");
  return whole ? 0 : kExitFailed;
}
