#include "scanner/TempFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "scanner/ScanFixture.h"

namespace {

namespace fs = std::filesystem;

class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    Base = fs::temp_directory_path() / ("diruruzuz-tempfolder-test-" + std::to_string(::getpid()));
    fs::create_directories(Base);
    Private = Base / ("diruruzuz-" + std::to_string(::geteuid()));
    const char* previous = std::getenv("TMPDIR");
    PreviousTmpdir = previous ? previous : "";
    ::setenv("TMPDIR", Base.c_str(), 1);
  }
  void TearDown() override {
    if (PreviousTmpdir.empty()) {
      ::unsetenv("TMPDIR");
    } else {
      ::setenv("TMPDIR", PreviousTmpdir.c_str(), 1);
    }
    fs::remove_all(Base);
  }

  fs::path Base;
  fs::path Private;
  std::string PreviousTmpdir;
};

mode_t ModeOf(const std::string& folder) {
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0) return 0;
  return status.st_mode & 07777;
}

// A fresh private folder beside the usual one, trailing separator included.
void ExpectFreshPrivateFolder(const std::string& folder, const fs::path& usual) {
  EXPECT_EQ(folder.rfind(usual.string() + "-", 0), 0u) << folder;
  EXPECT_EQ(folder.back(), '/');
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder.substr(0, folder.size() - 1))));
  EXPECT_EQ(ModeOf(folder), 0700u) << folder;
}

TEST_F(TempFolder, IsAPrivateFolderOfTheUsersUnderTheSystemsTemporaryFolder) {
  EXPECT_EQ(GetUserTempFolder(), Private.string() + "/");
  EXPECT_EQ(ModeOf(Private.string()), 0700u);
  EXPECT_EQ(GetUserTempFolder(), Private.string() + "/");  // the same one next time
}

TEST_F(TempFolder, KeepsOffTheMemoryBackedTmpUnlessTmpdirSaysOtherwise) {
  EXPECT_EQ(TempFolderPlaces(), (std::vector<std::string>{Base.string(), "/var/tmp", "/tmp"}));
  ::unsetenv("TMPDIR");
  EXPECT_EQ(TempFolderPlaces(), (std::vector<std::string>{"/var/tmp", "/tmp"}));
}

// Such a folder was once made private and used with whatever others had put in it, and one
// that another user made first refused every scan.
TEST_F(TempFolder, AFolderThatIsNotPrivateIsPassedOverForAFreshOne) {
  fs::create_directories(Base / "elsewhere");
  fs::create_directory_symlink(Base / "elsewhere", Private);
  ExpectFreshPrivateFolder(GetUserTempFolder(), Private);
  EXPECT_TRUE(fs::is_empty(Base / "elsewhere"));
  fs::remove(Private);

  fs::create_directories(Private);
  fs::permissions(Private, fs::perms::all);
  const std::string fresh = GetUserTempFolder();
  ExpectFreshPrivateFolder(fresh, Private);
  EXPECT_EQ(GetUserTempFolder(), fresh);       // found again by the next program
  EXPECT_EQ(ModeOf(Private.string()), 0777u);  // left as it was found

  if (::geteuid() != 0) return;  // giving a folder away needs root
  ASSERT_EQ(::chown(Private.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(Private.c_str(), 0700), 0);
  ExpectFreshPrivateFolder(GetUserTempFolder(), Private);
}

// Another user who makes the folder and the hundred beside it, open to all, blocks only
// that place: the next place is used, and when none will do, the message names TMPDIR.
TEST_F(TempFolder, APlaceBlockedByAnotherUserGivesWayToTheNext) {
  const fs::path blocked = Base / "blocked";
  const fs::path open = Base / "open";
  fs::create_directories(open);
  for (int number = 0; number <= 100; ++number) {
    const fs::path folder =
        blocked / ("diruruzuz-" + std::to_string(::geteuid()) +
                   (number == 0 ? std::string() : "-" + std::to_string(number)));
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::all);
  }
  const std::string card = (Base / "card.img").string();
  const TSystemTables tables;
  EXPECT_EQ(ChooseTempFolder(card, "", {blocked.string(), open.string()}, tables).Folder,
            (open / ("diruruzuz-" + std::to_string(::geteuid()))).string() + "/");
  try {
    ChooseTempFolder(card, "", {blocked.string()}, tables);
    ADD_FAILURE() << "a blocked place was used";
  } catch (const ETempFolderUnsafe& refusal) {
    EXPECT_NE(std::string(refusal.what()).find("set TMPDIR to a folder of your own"),
              std::string::npos)
        << refusal.what();
  }
  // TMPDIR itself blocked: the folder shown in "About" is the next place's.
  ::setenv("TMPDIR", blocked.c_str(), 1);
  EXPECT_EQ(GetUserTempFolder().rfind("/var/tmp/diruruzuz-", 0), 0u);
}

// Runs `plant` as the unprivileged user nobody; false when that cannot be done.
bool AsNobody(const std::function<bool()>& plant) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::_exit(plant() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(TempFolder, WhatAnotherUserPlantedInAnOpenFolderIsNeverUsed) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting as a second user needs root";
  const fs::path victim = Base / "victim.txt";
  std::ofstream(victim) << "the victim's own words";
  fs::create_directories(Private);
  fs::permissions(Private, fs::perms::all);
  fs::permissions(Base, fs::perms::all);
  const bool planted = AsNobody([&] {
    const std::string folder = Private.string() + "/";
    return ::symlink(victim.c_str(), (folder + "RECOVERED0.TMP").c_str()) == 0 &&
           ::mkfifo((folder + "RECOVERED1.TMP").c_str(), 0666) == 0 &&
           ::mkfifo((folder + ".lock").c_str(), 0666) == 0;
  });
  if (!planted) GTEST_SKIP() << "cannot act as the user nobody here";
  // The victim's file, hard-linked in by its owner's mistake or another road.
  fs::create_hard_link(victim, Private / "RECOVERED2.TMP");

  auto volume = std::make_unique<fixtures::TMemoryVolume>(64 * 512, 512);
  for (int64_t sector : {2, 5, 9}) volume->Place(sector * 512, fixtures::kSmallestJpeg);
  TScanSettings settings;
  settings.Volume = std::move(volume);
  settings.TempFolderPlaces = {Base.string()};
  fixtures::TRecordingProgressBar bar;
  fixtures::TRecordingList list;
  fixtures::TCountingPump pump;
  TScanHardDisk scanner("memory-card", bar, list, pump, std::move(settings));
  TRecoveredFiles found;
  scanner.Scan(found);
  ASSERT_EQ(found.size(), 3u);
  for (const TRecoveredFile& find : found) {
    EXPECT_EQ(find.FileName.rfind(Private.string() + "-", 0), 0u) << find.FileName;
    EXPECT_TRUE(find.Stored);
  }
  std::string text;
  std::getline(std::ifstream(victim), text);
  EXPECT_EQ(text, "the victim's own words");
  EXPECT_EQ(fs::hard_link_count(victim), 2u);  // its planted link is left alone, not written
}

TEST_F(TempFolder, ALockFileThatIsNotOursIsMadeAnew) {
  const std::string folder = GetUserTempFolder();
  fs::create_symlink(Base / "elsewhere.lock", folder + ".lock");
  EXPECT_NE(LockTempFolder(folder), nullptr);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder + ".lock")));
  EXPECT_FALSE(fs::exists(Base / "elsewhere.lock"));
}

TEST_F(TempFolder, IsHeldByOneProgramAtATime) {
  const std::string folder = GetUserTempFolder();
  {
    const auto held = LockTempFolder(folder);
    EXPECT_EQ(LockTempFolder(folder), held);  // shared within the program
    // Another program's hold: a lock on the folder's lock file through another descriptor.
    const int other = ::open((folder + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
  }
  const int other = ::open((folder + ".lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  try {
    LockTempFolder(folder);
    ADD_FAILURE() << "a folder held by another program was taken";
  } catch (const ETempFolderUnsafe& error) {
    EXPECT_EQ(std::string(error.what()),
              "Cannot use the temporary folder " + folder +
                  ": another Diruruzuz is using it; close that one first");
  }
  ::close(other);
}

}  // namespace
