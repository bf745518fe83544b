// The headless tool run as a user runs it, on image files the tests build.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <tuple>
#include <vector>

#include "scanner/FileIO.h"
#include "tests/support/CardRoutes.h"
#include "tests/support/LoopMount.h"
#include "tests/support/TestFolder.h"
#include "tools/fixtures/CameraCard.h"
#include "tools/fixtures/JpegFactory.h"
#include "tools/fixtures/VolumeImage.h"

namespace {

namespace fs = std::filesystem;
using fixtures::TJpegKind;

// What one command yields: its exit status as WEXITSTATUS reads it from the wait status,
// everything it wrote to standard output, and its standard error read back from a file after it
// ended.
struct TRun {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
};

// Each test gets a folder of its own from Scratch, with out and tmp made in it before the test
// body runs.
class ScanTool : public ::testing::Test {
 protected:
  // out is the destination most tests pass; tmp is given to every run as TMPDIR, so the tool's
  // temporary files land in this test's folder.
  void SetUp() override {
    fs::create_directories(Folder / "out");
    fs::create_directories(Folder / "tmp");
  }

  // The tool with `arguments`, or, without `addTool`, the command line as given. Its
  // temporary files go to this test's folder, not the user's.
  TRun Run(const std::string& arguments, bool addTool = true) {
    // Standard error goes to a file rather than a second pipe, so only one stream has to be
    // drained while the child runs; the shell's 2> truncates it on every run, so no earlier run's
    // text remains.
    const std::string errFile = (Folder / "stderr.txt").string();
    // With addTool false the caller writes the whole line, tool included, so it can put
    // environment assignments, sh -c, or timeout in front of it.
    const std::string tool = addTool ? std::string(DIRURUZUZ_SCAN_TOOL) + " " : std::string();
    // The shell applies prefix assignments left to right, so a TMPDIR= that a caller puts in its
    // own line comes later and wins over this one.
    const std::string command =
        "TMPDIR=" + (Folder / "tmp").string() + " " + tool + arguments + " 2>" + errFile;
    TRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    std::array<char, 4096> chunk{};
    // fread returns 0 only at end of file or on error, so all of standard output has been taken
    // before pclose waits for the child.
    while (size_t got = std::fread(chunk.data(), 1, chunk.size(), pipe))
      run.Out.append(chunk.data(), got);
    // pclose waits for the shell and returns its wait status, so standard error is complete in its
    // file by the time it is read below.
    run.ExitCode = WEXITSTATUS(::pclose(pipe));
    std::stringstream err;
    err << std::ifstream(errFile).rdbuf();
    run.Err = err.str();
    return run;
  }

  // Folder is a reference to Scratch's path; it is declared after Scratch, so Scratch is built
  // first and the reference never points at an unbuilt member.
  fixtures::TTestFolder Scratch{"tool-test"};
  const fs::path& Folder = Scratch.Path;
};

TEST_F(ScanTool, PrintsEveryFindAndWritesItsBytes) {
  fixtures::TVolumeImageBuilder image(8 << 20, 512);
  // Everything between and around the photos is noise, so the scan has to pick them out of random
  // bytes rather than out of zeros.
  image.Fill(0, image.Size(), fixtures::TFillPattern::Noise, 3);
  std::vector<std::vector<uint8_t>> photos;
  std::vector<int64_t> offsets;
  // Starting at sector 1 leaves sector 0 to noise; no photo sits at offset 0.
  int64_t sector = 1;
  for (const TJpegKind kind : fixtures::AllJpegKinds) {
    photos.push_back(fixtures::MakeJpeg({kind, 320, 240, 5, 90}));
    offsets.push_back(image.PlaceAtSector(sector, photos.back()));
    // The next start is the whole sectors the photo covers plus 7 more: a 10,000-byte photo at
    // sector 1 gives 10000/512 = 19, so the next one starts at sector 27, byte 13824, well past
    // this photo's last byte at 10511.
    sector += static_cast<int64_t>(photos.back().size() / 512) + 7;
  }
  const std::string path = (Folder / "card.img").string();
  image.WriteTo(path);

  // Only --any-start takes the photo whose header starts with a table.
  for (const bool anyStart : {false, true}) {
    SCOPED_TRACE(anyStart ? "--any-start" : "the signature");
    // Clearing out between passes keeps files from the first pass from matching in the second.
    fs::remove_all(Folder / "out");
    fs::create_directories(Folder / "out");
    std::ostringstream expected;
    std::vector<size_t> written;
    for (size_t index = 0; index < photos.size(); ++index) {
      // Skipping a photo does not leave a gap in the numbering: find numbers are written.size(),
      // so every later photo's number drops by one.
      if (!anyStart && fixtures::AllJpegKinds[index] == TJpegKind::DqtFirst) continue;
      // Each line of standard output is the find number, its byte offset on the card, and its size
      // in bytes.
      expected << written.size() << " " << offsets[index] << " " << photos[index].size() << "\n";
      written.push_back(index);
    }
    const TRun run = Run((anyStart ? "--any-start " : "") + path + " " + (Folder / "out").string());
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, expected.str());
    for (size_t find = 0; find < written.size(); ++find) {
      const fs::path file = Folder / "out" / ("RECOVEREDPHOTO" + std::to_string(find) + ".jpg");
      // The file named RECOVEREDPHOTO plus the find number holds the photo's exact bytes.
      EXPECT_EQ(ReadWholeFile(file.string()), photos[written[find]]) << file;
    }
  }
}

// Finds come in the order of their first pieces; every photo of the card is one find.
TEST_F(ScanTool, PutsPhotosInPiecesTogetherUnlessToldNotTo) {
  const fixtures::TCameraCard card = fixtures::MakeFragmentedCard(32768);
  const std::string path = (Folder / "card.img").string();
  card.Image().WriteTo(path);
  std::vector<const fixtures::TCardPhoto*> byFind;
  for (const fixtures::TCardPhoto& photo : card.Photos()) byFind.push_back(&photo);
  // The tool numbers finds by where their first piece lies, so sorting the same way gives each
  // photo its find number.
  std::sort(byFind.begin(), byFind.end(), [](const auto* a, const auto* b) {
    return a->Pieces.front().Offset < b->Pieces.front().Offset;
  });

  const TRun run = Run(path + " " + (Folder / "out").string());
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  size_t joined = 0;
  for (size_t find = 0; find < byFind.size(); ++find) {
    const fixtures::TCardPhoto& photo = *byFind[find];
    SCOPED_TRACE(photo.Name);
    // Photos that are not complete, and progressive ones, are given a find number but their output
    // is not checked here.
    if (!photo.Complete || photo.Name.find("progressive") != std::string::npos) continue;
    const std::string line = std::to_string(find) + " " +
                             std::to_string(photo.Pieces.front().Offset) + " " +
                             std::to_string(photo.Bytes.size()) + "\n";
    // Only this line is looked for: the other finds' lines are in the same output.
    EXPECT_NE(run.Out.find(line), std::string::npos) << run.Out;
    const fs::path file = Folder / "out" / ("RECOVEREDPHOTO" + std::to_string(find) + ".jpg");
    EXPECT_EQ(ReadWholeFile(file.string()), photo.Bytes);
    // Only a photo laid in two or more pieces gets a report of how it was put together.
    if (photo.Pieces.size() < 2) continue;
    ++joined;
    // The report names every piece in order as offset+length, after the count.
    std::string pieces = "find " + std::to_string(find) + " was put together from " +
                         std::to_string(photo.Pieces.size()) + " pieces:";
    for (const fixtures::TLaidPiece& piece : photo.Pieces) {
      pieces += " " + std::to_string(piece.Offset) + "+" + std::to_string(piece.Length);
    }
    EXPECT_NE(run.Err.find(pieces + "\n"), std::string::npos) << run.Err;
  }
  EXPECT_EQ(joined, 8u);  // those laid in pieces and whole on the card, progressive ones aside
  // At least one photo on this card cannot be completed, and the tool says so.
  EXPECT_NE(run.Err.find("breaks off part way"), std::string::npos) << run.Err;

  // With --no-reassembly and no destination, the tool only lists finds; it must say nothing about
  // pieces or breaking off.
  const TRun off = Run("--no-reassembly " + path);
  ASSERT_EQ(off.ExitCode, 0) << off.Err;
  EXPECT_EQ(off.Err.find("put together"), std::string::npos) << off.Err;
  EXPECT_EQ(off.Err.find("breaks off"), std::string::npos) << off.Err;
  std::istringstream lines(off.Out);
  size_t find = 0;
  int64_t offset = 0;
  size_t size = 0;
  // Stream extraction stops at the first line that does not parse or at the end; find is left
  // holding the last number read.
  while (lines >> find >> offset >> size) {
    ASSERT_LT(find, byFind.size());
    // Without reassembly a photo laid in pieces cannot come out at its full size, so its reported
    // size must differ.
    if (byFind[find]->Pieces.size() > 1) {
      EXPECT_NE(size, byFind[find]->Bytes.size());
    }
  }
  // The last find number plus one equals the number of photos, so every photo still gives exactly
  // one find; if no line parsed, find stays 0 and this expects a single photo.
  EXPECT_EQ(find + 1, byFind.size());
}

TEST_F(ScanTool, TheSectorSizeDecidesWhereAPhotoMayStart) {
  fixtures::TVolumeImageBuilder image(1 << 20, 512);
  const std::vector<uint8_t> photo = fixtures::MakeJpeg({});
  image.Place(4096 * 3, photo);
  // 20992 is 41 sectors of 512 bytes but 5.125 of 4096, so only 512-byte sector starts reach it.
  image.Place(4096 * 5 + 512, photo);  // a sector start only with 512-byte sectors
  const std::string path = (Folder / "card.img").string();
  image.WriteTo(path);
  const std::string size = std::to_string(photo.size());
  // With --sector-size 4096 only the photo at 12288 (3 × 4096) is found; without the option both
  // are, numbered 0 and 1.
  EXPECT_EQ(Run("--sector-size 4096 " + path).Out, "0 12288 " + size + "\n");
  EXPECT_EQ(Run(path).Out, "0 12288 " + size + "\n1 20992 " + size + "\n");
}

TEST_F(ScanTool, FailsPlainlyWhenSourceOrDestinationWillNotDo) {
  const std::string card = (Folder / "card.img").string();
  // A card of 64 sectors with nothing placed on it, which these cases never get far enough to
  // scan.
  fixtures::TVolumeImageBuilder(64 * 512).WriteTo(card);
  struct TCase {
    std::string Arguments;
    std::string Message;
  };
  // A case with an empty message checks only that the run fails and prints nothing on standard
  // output; sector sizes 0, 1000, 256 and 131072, an empty destination, and an unknown option are
  // each refused.
  const TCase cases[] = {
      {(Folder / "missing.img").string(), "diruruzuz-scan: Cannot read drive " +
                                              (Folder / "missing.img").string() +
                                              ": No such file or directory\n"},
      {card + " " + (Folder / "no-parent" / "out").string(),
       "diruruzuz-scan: Cannot create " + (Folder / "no-parent" / "out").string() +
           ": its parent folder " + (Folder / "no-parent").string() + " does not exist\n"},
      {"--sector-size 0 " + card, ""},
      {"--sector-size 1000 " + card, ""},
      {"--sector-size 256 " + card, ""},
      {"--sector-size 131072 " + card, ""},
      {card + " ''", ""},
      {"--frobnicate " + card, ""},
  };
  for (const TCase& c : cases) {
    const TRun run = Run(c.Arguments);
    EXPECT_NE(run.ExitCode, 0) << c.Arguments;
    EXPECT_TRUE(run.Out.empty()) << c.Arguments;
    if (!c.Message.empty()) {
      EXPECT_EQ(run.Err, c.Message);
    }
  }
  // A scan that cannot begin leaves no folder behind.
  const TRun missing = Run((Folder / "missing.img").string() + " " + (Folder / "new").string());
  EXPECT_EQ(missing.ExitCode, 1) << missing.Err;
  EXPECT_FALSE(fs::exists(Folder / "new"));
}

TEST_F(ScanTool, CreatesADestinationThatDoesNotExistYet) {
  fixtures::TVolumeImageBuilder image(1 << 20, 512);
  const std::vector<uint8_t> photo = fixtures::MakeJpeg({});
  image.Place(4096, photo);
  const std::string card = (Folder / "card.img").string();
  image.WriteTo(card);

  // A destination that does not exist is made, and a trailing slash on it is accepted.
  const TRun run = Run(card + " " + (Folder / "new").string() + "/");
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(ReadWholeFile((Folder / "new" / "RECOVEREDPHOTO0.jpg").string()), photo);
}

// Every file and folder below `folder`, so that a test can tell that nothing was added.
std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  // recursive_directory_iterator throws if the folder does not exist, so callers pass a folder
  // that does.
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    names.push_back(entry.path().string());
  // Sorting makes two listings comparable whatever order the file system hands entries out in.
  std::sort(names.begin(), names.end());
  return names;
}

// Every road onto a real card other than its own mount point is refused before anything is
// made there, and the card keeps every byte; a temporary folder on any of them is passed over.
TEST_F(ScanTool, RefusesEveryRoadOntoTheCardAndKeepsItsTemporaryFilesOff) {
  const fixtures::TCardRoutes roads(Folder / "roads");
  // When the routes cannot be built here the test is skipped with the reason; routes that could
  // not be made are only printed, not failed.
  if (!roads.Ready()) GTEST_SKIP() << roads.Why();
  if (!roads.Missing().empty()) std::cout << "Roads not made here: " << roads.Missing() << "\n";
  for (const fixtures::TCardRoute& road : roads.Routes()) {
    // The card image's contents are taken before both runs and compared after them, so neither a
    // refused run nor a scan may write to the card.
    const std::string before = fixtures::TCardRoutes::Contents(road.Image);
    const TRun refused = Run(road.Card + " " + road.Destination);
    // Exit status 2 is the refusal of a destination on the card; the destination must not have
    // been made.
    EXPECT_EQ(refused.ExitCode, 2) << road.Name;
    EXPECT_EQ(refused.Err, "diruruzuz-scan: " + road.Destination +
                               " is on the volume being scanned, " + road.Card +
                               "; choose a folder on another drive\n")
        << road.Name;
    EXPECT_FALSE(fs::exists(road.Destination)) << road.Name;

    // The destination's parent lies on the card by way of this road, so it serves as a temporary
    // folder that the tool has to pass over.
    const std::string place = fs::path(road.Destination).parent_path().string();
    const std::string out = roads.Elsewhere() + "/out";
    // This TMPDIR comes after the one Run adds, so it is the one the tool sees.
    const TRun scanned = Run("TMPDIR=" + place + " " + DIRURUZUZ_SCAN_TOOL + " " + road.Card +
                                 " " + out,
                             false);
    EXPECT_EQ(scanned.ExitCode, 0) << road.Name << ": " << scanned.Err;
    // Passing over the temporary folder is only reported: the scan into a folder elsewhere still
    // succeeds.
    EXPECT_NE(scanned.Err.find("the temporary folder " + place + " lies on " + road.Card),
              std::string::npos)
        << road.Name << ": " << scanned.Err;
    // The tool's own temporary folder, named with the effective user id, must not have been made
    // on the card.
    EXPECT_FALSE(fs::exists(place + "/diruruzuz-" + std::to_string(::geteuid()))) << road.Name;
    // out is removed so that the next road's scan starts into a fresh folder.
    fs::remove_all(out);
    EXPECT_TRUE(fixtures::TCardRoutes::Contents(road.Image) == before) << road.Name;
  }
}

// A real card: an ext4 volume on a loop device holding one photo, with a tmpfs mounted below
// its mount point. Its own file system is refused, by its device or by its image, and the
// tmpfs is not the card.
TEST_F(ScanTool, RefusesTheMountOfARealVolumeButNotAFileSystemMountedBelowIt) {
  const fs::path card = Folder / "card";
  fs::create_directories(card);
  const std::string cardImage = (Folder / "card.img").string();
  fixtures::TLoopMount volume(cardImage, card.string());
  if (!volume.Ready()) GTEST_SKIP() << volume.Why();
  const std::vector<uint8_t> photo = fixtures::MakeJpeg({});
  fs::create_directories(card / "DCIM");
  fs::create_directories(card / "scratch");
  std::ofstream((card / "DCIM" / "IMG_0001.JPG"), std::ios::binary)
      .write(reinterpret_cast<const char*>(photo.data()),
             static_cast<std::streamsize>(photo.size()));
  ::sync();
  ASSERT_TRUE(volume.MountTmpfs((card / "scratch").string()));
  const std::vector<std::string> before = Listing(card);

  // The card is named both as the loop device and as the image file behind it.
  for (const std::string& source : {volume.Device(), cardImage}) {
    // The three destinations are a new folder on the card, a path that goes down into the tmpfs
    // and back up with .. onto the card's DCIM, and the mount point itself; each must be refused.
    for (const fs::path& destination : {card / "out", card / "scratch/../DCIM", card}) {
      const TRun run = Run(source + " " + destination.string());
      EXPECT_EQ(run.ExitCode, 2) << source << " " << destination;
      EXPECT_NE(run.Err.find("is on the volume being scanned"), std::string::npos) << run.Err;
      EXPECT_EQ(run.Out, "");
    }
  }
  // Nothing was added anywhere below the mount point, the tmpfs included.
  EXPECT_EQ(Listing(card), before);

  // A destination on the tmpfs below the card's mount point is not on the card, so the scan runs
  // and recovers the photo from the device.
  const TRun below = Run(volume.Device() + " " + (card / "scratch" / "out").string());
  ASSERT_EQ(below.ExitCode, 0) << below.Err;
  EXPECT_EQ(ReadWholeFile((card / "scratch" / "out" / "RECOVEREDPHOTO0.jpg").string()), photo);
}

TEST_F(ScanTool, HelpAndVersionAnswerAndExitZero) {
  const TRun help = Run("--help");
  EXPECT_EQ(help.ExitCode, 0);
  // rfind from position 0 matches only at the start, so the help must begin with the usage line.
  EXPECT_EQ(help.Out.rfind("usage: diruruzuz-scan", 0), 0u) << help.Out;
  const size_t statuses = help.Out.find("\nExit status:\n");
  ASSERT_NE(statuses, std::string::npos) << help.Out;
  // Each exit status is looked for only after the Exit status heading.
  for (const char* status : {"\n  0  ", "\n  1  ", "\n  2  "}) {
    EXPECT_NE(help.Out.find(status, statuses), std::string::npos) << status;
  }
  const TRun version = Run("--version");
  EXPECT_EQ(version.ExitCode, 0);
  EXPECT_EQ(version.Out, "diruruzuz-scan " DIRURUZUZ_VERSION "\n");
}

// It once waited for a writer for ever.
TEST_F(ScanTool, AFifoAsSourceIsRefusedAtOnce) {
  const std::string fifo = (Folder / "card.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // timeout bounds the run; a tool that blocked on the fifo would be killed and end with timeout's
  // own status, not 1.
  const TRun run = Run("timeout 60 " + std::string(DIRURUZUZ_SCAN_TOOL) + " " + fifo, false);
  EXPECT_EQ(run.ExitCode, 1) << run.Err;
  EXPECT_NE(run.Err.find("neither a block device nor a disk image file"), std::string::npos)
      << run.Err;
}

// Without a DESTINATION to read them into again from the card, finds that the temporary
// folder could not keep whole are lost: the scan says so and fails.
TEST_F(ScanTool, FailsWhenTheTemporaryFolderCouldNotKeepAFind) {
  fixtures::TVolumeImageBuilder image(1 << 20, 512);
  // PlaceAtSector returns the byte offset, 512 here, which the tool's first line must report.
  const int64_t small = image.PlaceAtSector(1, fixtures::MakeJpeg({}));
  image.PlaceAtSector(64, fixtures::MakeJpegAtLeast(40'000, 3));
  image.WriteTo((Folder / "card.img").string());
  // sh -c sets a file-size limit of 16 blocks, far below the large photo's 40,000 bytes, and exec
  // replaces the shell with the tool so the limit applies to it; with no destination the finds
  // exist only in the temporary folder.
  const TRun run = Run("sh -c 'ulimit -f 16; exec " + std::string(DIRURUZUZ_SCAN_TOOL) + " " +
                           (Folder / "card.img").string() + "'",
                       false);
  EXPECT_EQ(run.ExitCode, 1) << run.Err;
  EXPECT_NE(run.Err.find("1 finds could not be kept whole in the temporary folder (is it full?)\n"),
            std::string::npos)
      << run.Err;
  // The small find is still listed first: for an offset of 512 this compares the first 5
  // characters with "0 512".
  EXPECT_EQ(run.Out.substr(0, 2 + std::to_string(small).size()), "0 " + std::to_string(small));
}

// It once ended without a word, killed by SIGXFSZ.
TEST_F(ScanTool, AFileSizeLimitIsReportedAsTheWriteErrorItIs) {
  fixtures::TVolumeImageBuilder image(1 << 20, 512);
  image.PlaceAtSector(1, fixtures::MakeJpegAtLeast(40'000, 3));
  image.WriteTo((Folder / "card.img").string());
  // With a destination, writing the large find past the limit must end as a reported write error,
  // EFBIG's "File too large", with exit status 1.
  const TRun run = Run("sh -c 'ulimit -f 16; exec " + std::string(DIRURUZUZ_SCAN_TOOL) + " " +
                           (Folder / "card.img").string() + " " + (Folder / "out").string() + "'",
                       false);
  EXPECT_EQ(run.ExitCode, 1) << run.Err;
  EXPECT_NE(run.Err.find("File too large"), std::string::npos) << run.Err;
}

#ifdef DIRURUZUZ_DEMO_DIR
// Every photo of the demo card's manifest is found where it lies, with its size, and nothing
// else is; the photo whose header starts with a table only with --any-start.
TEST_F(ScanTool, FindsEveryPhotoOfTheDemoCard) {
  std::ifstream manifest(DIRURUZUZ_DEMO_DIR "/demo-card.txt");
  std::vector<std::tuple<int64_t, size_t, std::string>> photos;
  for (std::string line; std::getline(manifest, line);) {
    // Blank lines and lines starting with # are not photos.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, state, kind;
    int64_t offset = 0;
    size_t size = 0;
    fields >> name >> offset >> size >> state >> kind;
    photos.emplace_back(offset, size, kind);
  }
  ASSERT_EQ(photos.size(), 14u);
  // Tuples sort by offset first, which is the order the tool numbers finds in.
  std::sort(photos.begin(), photos.end());
  for (const bool anyStart : {false, true}) {
    std::ostringstream expected;
    size_t index = 0;
    for (const auto& [offset, size, kind] : photos) {
      // index advances only for the photos listed, so the DqtFirst photo's absence shifts the
      // later numbers down.
      if (anyStart || kind != "DqtFirst")
        expected << index++ << " " << offset << " " << size << "\n";
    }
    const TRun run =
        Run(std::string(anyStart ? "--any-start " : "") + DIRURUZUZ_DEMO_DIR "/demo-card.img");
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, expected.str()) << (anyStart ? "--any-start" : "the signature");
  }
}
#endif

// A card image whose reads fail as a dying card's do, through the read-fault shim.
class FailingCardTool : public ScanTool {
 protected:
  // Three photos, one per 64 KiB from sector 1 on, in an image of `sizeBytes`.
  std::string WriteCard(int64_t sizeBytes) {
    fixtures::TVolumeImageBuilder image(sizeBytes, 512);
    // Sectors 1, 129 and 257 are 128 sectors apart, putting the photos at bytes 512, 66048 and
    // 131584.
    for (int64_t sector : {int64_t{1}, int64_t{129}, int64_t{257}}) {
      Photos.push_back(
          fixtures::MakeJpeg({TJpegKind::Jfif, 320, 240, static_cast<unsigned>(sector), 90}));
      Offsets.push_back(image.PlaceAtSector(sector, Photos.back()));
    }
    const std::string path = (Folder / "card.img").string();
    image.WriteTo(path);
    return path;
  }

  // The tool run with `arguments` over `card`, whose reads fail as `how` says.
  TRun RunFailing(const std::string& card, const std::string& how, const std::string& arguments) {
    // The shim is preloaded into the tool; verify_asan_link_order=0 lets a sanitizer build start
    // with another library loaded ahead of it; how adds the shim's other variables and may be
    // empty.
    return Run("ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=" DIRURUZUZ_FAILING_READS
               " FAILING_READS_FILE=" +
                   card + " " + how + " " DIRURUZUZ_SCAN_TOOL " " + arguments,
               false);
  }

  std::vector<uint8_t> Written(size_t index) {
    return ReadWholeFile(
        (Folder / "out" / ("RECOVEREDPHOTO" + std::to_string(index) + ".jpg")).string());
  }

  std::vector<std::vector<uint8_t>> Photos;
  std::vector<int64_t> Offsets;
};

TEST_F(FailingCardTool, NamesAFindOnUnreadableSectorsAndFails) {
  const std::string card = WriteCard(1 << 20);
  // With photo 1 at 66048 this is the byte range 67072 to 67584: one sector.
  const int64_t bad = Offsets[1] + 2 * 512;  // the third sector of photo 1

  const TRun run =
      RunFailing(card, "FAILING_READS_BAD=" + std::to_string(bad) + "-" + std::to_string(bad + 512),
                 card + " " + (Folder / "out").string());

  EXPECT_EQ(run.ExitCode, 1) << run.Err;
  EXPECT_NE(run.Err.find("find 1 at offset " + std::to_string(Offsets[1]) +
                         " is damaged: 1 of its sectors could not be read"),
            std::string::npos)
      << run.Err;
  EXPECT_NE(run.Err.find("RECOVEREDPHOTO1.jpg is damaged"), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("1 finds are damaged"), std::string::npos) << run.Err;
  // Photos 0 and 2 read cleanly, so neither is named and both files match exactly; photo 1's file
  // is still written, but not with its bytes.
  EXPECT_EQ(run.Err.find("find 0 "), std::string::npos) << run.Err;
  EXPECT_EQ(Written(0), Photos[0]);
  EXPECT_EQ(Written(2), Photos[2]);
  EXPECT_NE(Written(1), Photos[1]);
}

// Photos that lay wholly in a bad area are not found at all: only the area can be told.
TEST_F(FailingCardTool, NamesTheAreasThatCouldNotBeReadAndFails) {
  const std::string card = WriteCard(1 << 20);
  // The bad range runs from 65536 to 131584: one sector before photo 1 up to exactly where photo 2
  // starts, which stays readable because the end is excluded.
  const int64_t bad = Offsets[1] - 512;
  const int64_t end = Offsets[1] + 64 * 1024;

  const TRun run = RunFailing(
      card, "FAILING_READS_BAD=" + std::to_string(bad) + "-" + std::to_string(end), card);

  EXPECT_EQ(run.ExitCode, 1) << run.Err;
  // That is 66048 bytes, or 129 sectors, reported as one area.
  EXPECT_NE(run.Err.find("1 areas of the card (" + std::to_string((end - bad) / 512) +
                         " sectors) could not be read: photos that lay there are lost "
                         "(offset+length: " +
                         std::to_string(bad) + "+" + std::to_string(end - bad) + ")"),
            std::string::npos)
      << run.Err;
  // Photo 1 is not listed at all, and photo 2 takes find number 1.
  EXPECT_EQ(run.Out, "0 " + std::to_string(Offsets[0]) + " " + std::to_string(Photos[0].size()) +
                         "\n1 " + std::to_string(Offsets[2]) + " " +
                         std::to_string(Photos[2].size()) + "\n");
}

// A photo whose second piece could not be read breaks off for that reason, not because its
// rest is missing from the card.
TEST_F(FailingCardTool, NamesASecondPieceThatCouldNotBeReadAsSuch) {
  fixtures::TCameraCard camera(4 << 20, 4096);
  const fixtures::TCardPhoto split = camera.Lay(
      "split", fixtures::MakeJpegAtLeast(40'000, 5, TJpegKind::RestartMarkers), {{0, 3}, {12, 0}});
  camera.Lay("between", fixtures::MakeJpegAtLeast(30'000, 6), {{3, 9}});
  const std::string card = (Folder / "card.img").string();
  camera.Image().WriteTo(card);
  const fixtures::TLaidPiece second = split.Pieces[1];
  const std::string secondOnly = "FAILING_READS_BAD=" + std::to_string(second.Offset) + "-" +
                                 std::to_string(second.Offset + second.Length);

  // The same card is run twice: without failures it shows the photo really is put together from 2
  // pieces, then with only its second piece unreadable.
  const TRun whole = RunFailing(card, "", card);
  const TRun damaged = RunFailing(card, secondOnly, card);

  EXPECT_EQ(whole.ExitCode, 0) << whole.Err;
  EXPECT_NE(whole.Err.find("find 0 was put together from 2 pieces"), std::string::npos)
      << whole.Err;
  EXPECT_EQ(damaged.ExitCode, 1) << damaged.Err;
  EXPECT_NE(damaged.Err.find("find 0 at offset " + std::to_string(split.Pieces[0].Offset) +
                             " breaks off part way: the rest of it may lie on sectors the card "
                             "could not read"),
            std::string::npos)
      << damaged.Err;
  // The break is put down to unreadable sectors, never to the rest not being found.
  EXPECT_EQ(damaged.Err.find("was not found"), std::string::npos) << damaged.Err;
}

TEST_F(FailingCardTool, SaysWhenTheCardStoppedRespondingAndFails) {
  // Pulled out when the scan reaches 96 MiB, two windows of reading after the photos.
  const int64_t size = int64_t{128} << 20;
  const std::string card = WriteCard(size);

  // The stop falls at 96 MiB, far past the three photos in the first 192 KiB; the shim fails the
  // first read whose end passes that offset and every read of the card after it.
  const TRun run = RunFailing(card, "FAILING_READS_STOP_AT=" + std::to_string(size / 4 * 3), card);

  EXPECT_EQ(run.ExitCode, 1) << run.Err;
  EXPECT_NE(run.Err.find("the card stopped responding"), std::string::npos) << run.Err;
  std::ostringstream expected;
  for (size_t index = 0; index < Photos.size(); ++index) {
    expected << index << " " << Offsets[index] << " " << Photos[index].size() << "\n";
  }
  // All three photos were read before the card stopped, so all are listed even though the run
  // fails.
  EXPECT_EQ(run.Out, expected.str());
}

}  // namespace
