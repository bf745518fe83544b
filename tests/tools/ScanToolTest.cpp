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
#include "tools/fixtures/JpegFactory.h"
#include "tests/support/TestFolder.h"
#include "tools/fixtures/VolumeImage.h"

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

  TRun Run(const std::string& arguments) {
    const std::string errFile = (Folder / "stderr.txt").string();
    const std::string command = std::string(DIRURUZUZ_SCAN_TOOL) + " " + arguments + " 2>" + errFile;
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

}  // namespace
