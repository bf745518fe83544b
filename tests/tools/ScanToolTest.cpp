// The headless tool run as a user runs it, on image files the tests build.

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "scanner/FileIO.h"
#include "tests/support/JpegFactory.h"
#include "tests/support/TestFolder.h"
#include "tests/support/VolumeImage.h"

namespace {

namespace fs = std::filesystem;
using fixtures::TJpegKind;

struct TRun {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
};

class ScanTool : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(Folder / "out"); }

  // `environment` holds assignments ("NAME=value ...") for the tool's run.
  TRun Run(const std::string& arguments, const std::string& environment = "") {
    const std::string errFile = (Folder / "stderr.txt").string();
    const std::string command = environment + " " + std::string(DIRURUZUZ_SCAN_TOOL) + " " +
                                arguments + " 2>" + errFile;
    TRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    std::array<char, 4096> chunk{};
    while (size_t got = std::fread(chunk.data(), 1, chunk.size(), pipe)) run.Out.append(chunk.data(), got);
    run.ExitCode = WEXITSTATUS(::pclose(pipe));
    std::stringstream err;
    err << std::ifstream(errFile).rdbuf();
    run.Err = err.str();
    return run;
  }

  fixtures::TTestFolder Scratch{"tool-test"};
  const fs::path& Folder = Scratch.Path;
};

TEST_F(ScanTool, PrintsEveryFindAndWritesItsBytes) {
  fixtures::TVolumeImageBuilder image(8 << 20, 512);
  image.Fill(0, image.Size(), fixtures::TFillPattern::Noise, 3);
  std::vector<std::vector<uint8_t>> photos;
  std::ostringstream expected;
  int64_t sector = 1;
  for (const TJpegKind kind : fixtures::AllJpegKinds) {
    photos.push_back(fixtures::MakeJpeg({kind, 320, 240, 5, 90}));
    const int64_t offset = image.PlaceAtSector(sector, photos.back());
    expected << photos.size() - 1 << " " << offset << " " << photos.back().size() << "\n";
    sector += static_cast<int64_t>(photos.back().size() / 512) + 7;
  }
  const std::string path = (Folder / "card.img").string();
  image.WriteTo(path);

  const TRun run = Run(path + " " + (Folder / "out").string());
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out, expected.str());
  for (size_t index = 0; index < photos.size(); ++index) {
    const fs::path written = Folder / "out" / ("RECOVEREDPHOTO" + std::to_string(index) + ".jpg");
    EXPECT_EQ(ReadWholeFile(written.string()), photos[index]) << written;
  }
}

TEST_F(ScanTool, TheSectorSizeDecidesWhereAPhotoMayStart) {
  fixtures::TVolumeImageBuilder image(1 << 20, 512);
  const std::vector<uint8_t> photo = fixtures::MakeJpeg({});
  image.Place(4096 * 3, photo);
  image.Place(4096 * 5 + 512, photo);  // a sector start only with 512-byte sectors
  const std::string path = (Folder / "card.img").string();
  image.WriteTo(path);
  const std::string size = std::to_string(photo.size());
  EXPECT_EQ(Run("--sector-size 4096 " + path).Out, "0 12288 " + size + "\n");
  EXPECT_EQ(Run(path).Out, "0 12288 " + size + "\n1 20992 " + size + "\n");
}

TEST_F(ScanTool, FailsPlainlyWhenSourceOrDestinationWillNotDo) {
  const std::string card = (Folder / "card.img").string();
  fixtures::TVolumeImageBuilder(64 * 512).WriteTo(card);
  struct TCase {
    std::string Arguments;
    std::string Message;
  };
  const TCase cases[] = {
      {(Folder / "missing.img").string(),
       "diruruzuz-scan: Cannot read drive " + (Folder / "missing.img").string() +
           ": No such file or directory\n"},
      {card + " " + (Folder / "no-folder").string(),
       "diruruzuz-scan: Cannot write to " + (Folder / "no-folder").string() +
           ": No such file or directory\n"},
      {"--sector-size 0 " + card, ""},
  };
  for (const TCase& c : cases) {
    const TRun run = Run(c.Arguments);
    EXPECT_NE(run.ExitCode, 0) << c.Arguments;
    EXPECT_TRUE(run.Out.empty()) << c.Arguments;
    if (!c.Message.empty()) {
      EXPECT_EQ(run.Err, c.Message);
    }
  }
}

// A card image whose reads fail as a dying card's do, through the read-fault shim.
class FailingCardTool : public ScanTool {
 protected:
  // Three photos, one per 64 KiB from sector 1 on, in an image of `sizeBytes`.
  std::string WriteCard(int64_t sizeBytes) {
    fixtures::TVolumeImageBuilder image(sizeBytes, 512);
    for (int64_t sector : {int64_t{1}, int64_t{129}, int64_t{257}}) {
      Photos.push_back(fixtures::MakeJpeg({TJpegKind::Jfif, 320, 240, static_cast<unsigned>(sector), 90}));
      Offsets.push_back(image.PlaceAtSector(sector, Photos.back()));
    }
    const std::string path = (Folder / "card.img").string();
    image.WriteTo(path);
    return path;
  }

  static std::string Failing(const std::string& card, const std::string& how) {
    return "ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=" DIRURUZUZ_FAILING_READS
           " FAILING_READS_FILE=" + card + " " + how;
  }

  std::vector<uint8_t> Written(size_t index) {
    return ReadWholeFile((Folder / "out" / ("RECOVEREDPHOTO" + std::to_string(index) + ".jpg")).string());
  }

  std::vector<std::vector<uint8_t>> Photos;
  std::vector<int64_t> Offsets;
};

TEST_F(FailingCardTool, NamesAFindOnUnreadableSectorsAndFails) {
  const std::string card = WriteCard(1 << 20);
  const int64_t bad = Offsets[1] + 2 * 512;  // the third sector of photo 1

  const TRun run = Run(card + " " + (Folder / "out").string(),
                       Failing(card, "FAILING_READS_BAD=" + std::to_string(bad) + "-" +
                                         std::to_string(bad + 512)));

  EXPECT_EQ(run.ExitCode, 1) << run.Err;
  EXPECT_NE(run.Err.find("find 1 at offset " + std::to_string(Offsets[1]) +
                         " is damaged: 1 of its sectors could not be read"),
            std::string::npos)
      << run.Err;
  EXPECT_NE(run.Err.find("RECOVEREDPHOTO1.jpg is damaged"), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("1 finds are damaged"), std::string::npos) << run.Err;
  EXPECT_EQ(run.Err.find("find 0 "), std::string::npos) << run.Err;
  EXPECT_EQ(Written(0), Photos[0]);
  EXPECT_EQ(Written(2), Photos[2]);
  EXPECT_NE(Written(1), Photos[1]);
}

TEST_F(FailingCardTool, SaysWhenTheCardStoppedRespondingAndFails) {
  // Pulled out when the scan reaches 96 MiB, two windows of reading after the photos.
  const int64_t size = int64_t{128} << 20;
  const std::string card = WriteCard(size);

  const TRun run = Run(card, Failing(card, "FAILING_READS_STOP_AT=" + std::to_string(size / 4 * 3)));

  EXPECT_EQ(run.ExitCode, 1) << run.Err;
  EXPECT_NE(run.Err.find("the card stopped responding"), std::string::npos) << run.Err;
  std::ostringstream expected;
  for (size_t index = 0; index < Photos.size(); ++index) {
    expected << index << " " << Offsets[index] << " " << Photos[index].size() << "\n";
  }
  EXPECT_EQ(run.Out, expected.str());
}

}  // namespace
