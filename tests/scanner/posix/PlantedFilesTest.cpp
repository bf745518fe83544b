// The file seam as the store and the recovery writer meet it in a folder where someone may
// have put things under the names they use, and under a file-size limit.

#include "scanner/PlatformFiles.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "scanner/FileIO.h"
#include "support/TestFolder.h"

namespace {

namespace fs = std::filesystem;

class PlantedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    Victim = Folder / "victim.txt";
    std::ofstream(Victim) << "the victim's own words";
  }
  std::string VictimText() const {
    std::string text;
    std::getline(std::ifstream(Victim), text);
    return text;
  }

  fixtures::TTestFolder Scratch{"platform-files-test"};
  const fs::path& Folder = Scratch.Path;
  fs::path Victim;
};

const TBuffData kBytes = {1, 2, 3, 4, 5};

struct TPlanted {
  const char* What;
  std::function<void(const fs::path& name, const fs::path& victim)> Plant;
};

const TPlanted kPlanted[] = {
    {"a link",
     [](const fs::path& name, const fs::path& victim) { fs::create_symlink(victim, name); }},
    {"a hard link",
     [](const fs::path& name, const fs::path& victim) { fs::create_hard_link(victim, name); }},
    {"a FIFO",
     [](const fs::path& name, const fs::path&) { ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0); }},
};

// Each once led a temporary file's write into someone else's file, or hung it.
TEST_F(PlantedFiles, AWriteReplacesWhatWasPlantedUnderItsNameAndTouchesNothingElse) {
  for (const TPlanted& planted : kPlanted) {
    const fs::path name = Folder / "RECOVERED0.TMP";
    fs::remove(name);
    planted.Plant(name, Victim);
    EXPECT_TRUE(WriteWholeFile(name.string(), kBytes.data(), kBytes.size()).Ok()) << planted.What;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name))) << planted.What;
    EXPECT_EQ(ReadWholeFile(name.string()), kBytes) << planted.What;
    EXPECT_EQ(VictimText(), "the victim's own words") << planted.What;
    EXPECT_EQ(fs::hard_link_count(Victim), 1u) << planted.What;
  }
}

TEST_F(PlantedFiles, AReadFollowsNoLinkAndWaitsOnNoFIFO) {
  const fs::path link = Folder / "RECOVERED0.TMP";
  fs::create_symlink(Victim, link);
  TBuffData bytes;
  EXPECT_FALSE(ReadWholeFile(link.string(), bytes).Ok());
  EXPECT_TRUE(bytes.empty());
  const fs::path fifo = Folder / "RECOVERED1.TMP";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  const TFileStatus status = ReadWholeFile(fifo.string(), bytes);
  EXPECT_EQ(status.Reason, "it is not an ordinary file");
}

// Runs `body` in a child process and returns its exit status, or -signal when a signal
// ended it.
int InChild(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

// The limit once ended the program with SIGXFSZ, without a word.
TEST_F(PlantedFiles, AWritePastTheFileSizeLimitIsAWriteError) {
  const std::string path = (Folder / "RECOVERED0.TMP").string();
  const int status = InChild([&] {
    TreatFileSizeLimitAsWriteError();
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 4096;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    const TBuffData photo(64 * 1024, 0x55);
    const TFileStatus written = WriteWholeFile(path, photo.data(), photo.size());
    return written.Reason == "File too large" ? 0 : 1;
  });
  EXPECT_EQ(status, 0) << "1: no write error, 3: no limit, below 0: ended by a signal";
}

}  // namespace
