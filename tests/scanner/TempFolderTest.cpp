/*
 * Tests the user's private temporary folder and its lock, with TMPDIR pointed at a scratch folder
 * for each test and put back afterwards. GetUserTempFolder must return a folder owned by the user
 * with mode 0700, tightening one it finds open. It must refuse a symlink standing in the folder's
 * place, or a folder owned by another user. LockTempFolder must hand out one shared hold within a
 * program, and refuse a folder whose lock file another descriptor has flocked.
 */
#include "scanner/TempFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps concurrent test runs apart; TearDown removes the whole
    // tree.
    Base = fs::temp_directory_path() / ("diruruzuz-tempfolder-test-" + std::to_string(::getpid()));
    fs::create_directories(Base);
    // The path GetUserTempFolder is expected to return, without the trailing separator, named by
    // the effective user id.
    Private = Base / ("diruruzuz-" + std::to_string(::geteuid()));
    const char* previous = std::getenv("TMPDIR");
    // An empty string means TMPDIR was unset, so TearDown unsets it; an empty earlier value is
    // therefore restored as unset.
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

TEST_F(TempFolder, IsAPrivateFolderOfTheUsersUnderTheSystemsTemporaryFolder) {
  EXPECT_EQ(GetUserTempFolder(), Private.string() + "/");
  struct stat status {};
  ASSERT_EQ(::lstat(Private.c_str(), &status), 0);
  // Only the permission bits are compared: owner read, write and search, nothing for group or
  // others.
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  // An existing folder of the user's that others could read is closed again.
  fs::permissions(Private, fs::perms::all);
  // The return value is ignored; the call is made for its effect on the folder's mode.
  GetUserTempFolder();
  ASSERT_EQ(::lstat(Private.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(TempFolder, ALinkInItsPlaceIsRefused) {
  fs::create_directories(Base / "elsewhere");
  // The name now resolves to a real folder, so only a check that does not follow the link can
  // refuse it.
  fs::create_directory_symlink(Base / "elsewhere", Private);
  EXPECT_THROW(GetUserTempFolder(), ETempFolderUnsafe);
}

TEST_F(TempFolder, AFolderOfAnotherUserIsRefused) {
  // Only root may give a folder to another owner, so other users skip this case.
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder away needs root";
  fs::create_directories(Private);
  ASSERT_EQ(::chown(Private.c_str(), 65534, 65534), 0);
  EXPECT_THROW(GetUserTempFolder(), ETempFolderUnsafe);
}

TEST_F(TempFolder, IsHeldByOneProgramAtATime) {
  const std::string folder = GetUserTempFolder();
  {
    const auto held = LockTempFolder(folder);
    // Equal pointers show that the second call reuses the first hold.
    EXPECT_EQ(LockTempFolder(folder), held);  // shared within the program
    // Another program's hold: a lock on the folder's lock file through another descriptor.
    const int other = ::open((folder + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // flock locks through separate open descriptions conflict even within one process, and LOCK_NB
    // makes the attempt fail at once instead of blocking.
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
  }
  // The hold's scope has ended, so the lock file is free for this descriptor to take.
  const int other = ::open((folder + ".lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  try {
    LockTempFolder(folder);
    ADD_FAILURE() << "a folder held by another program was taken";
  } catch (const ETempFolderUnsafe& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot use the temporary folder " + folder +
                                             ": another Diruruzuz is using it; close that one first");
  }
  ::close(other);
}

}  // namespace
