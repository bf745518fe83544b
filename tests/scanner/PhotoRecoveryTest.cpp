#include "scanner/PhotoRecovery.h"

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "scanner/FileIO.h"
#include "scanner/StoredPhoto.h"
#include "support/RecordingHost.h"

namespace {

namespace fs = std::filesystem;

class PhotoRecovery : public ::testing::Test {
 protected:
  void SetUp() override {
    Folder = fs::temp_directory_path() /
             ("diruruzuz-recovery-test-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(Folder / "out");
    Destination = (Folder / "out").string();
  }
  void TearDown() override { fs::remove_all(Folder); }

  // A find whose temporary file holds `photo` in its stored form.
  TRecoveredFile StoredFind(const TBuffData& photo, const std::string& name = "RECOVERED0.TMP") {
    TRecoveredFile find;
    find.FileName = (Folder / name).string();
    find.Size = static_cast<uint32_t>(photo.size());
    TBuffData stored = photo;
    find.Stored = WriteStoredPhoto(find.FileName, stored);
    return find;
  }

  void WriteFile(const std::string& path, const TBuffData& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  std::vector<std::string> FilesInDestination() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Destination)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path Folder;
  std::string Destination;
  fixtures::TCountingPump Pump;
};

const TBuffData kPhoto = {0xFF, 0xD8, 0xFF, 0xE0, 0x12, 0x80, 0x7F, 0xFF, 0xD9};

TEST_F(PhotoRecovery, WritesThePhotosOwnBytesUnderItsFindIndex) {
  const TRecoveredPhoto written = RecoverPhoto(StoredFind(kPhoto), 3, Destination, Pump);
  EXPECT_EQ(written.Path, Destination + "/RECOVEREDPHOTO3.jpg");
  EXPECT_TRUE(written.Whole);
  EXPECT_EQ(ReadWholeFile(written.Path), kPhoto);
  EXPECT_EQ(Pump.CallCount(), kPhoto.size());  // once per byte transformed
  EXPECT_EQ(FilesInDestination(), std::vector<std::string>{"RECOVEREDPHOTO3.jpg"});
}

TEST_F(PhotoRecovery, ADestinationEndingInASeparatorStillWorks) {
  const TRecoveredPhoto written = RecoverPhoto(StoredFind(kPhoto), 0, Destination + "/", Pump);
  EXPECT_EQ(written.Path, Destination + "//RECOVEREDPHOTO0.jpg");
  EXPECT_EQ(ReadWholeFile(written.Path), kPhoto);
}

TEST_F(PhotoRecovery, AnotherFileOfTheSameNameIsKeptAndTheSameBytesAreReplaced) {
  const TBuffData otherCard = {0xFF, 0xD8, 0xFF, 0xE0, 0x01, 0xFF, 0xD9};
  WriteFile(Destination + "/RECOVEREDPHOTO3.jpg", otherCard);
  WriteFile(Destination + "/RECOVEREDPHOTO3 (2).jpg", otherCard);

  const TRecoveredFile find = StoredFind(kPhoto);
  EXPECT_EQ(RecoverPhoto(find, 3, Destination, Pump).Path, Destination + "/RECOVEREDPHOTO3 (3).jpg");
  EXPECT_EQ(ReadWholeFile(Destination + "/RECOVEREDPHOTO3.jpg"), otherCard);
  EXPECT_EQ(ReadWholeFile(Destination + "/RECOVEREDPHOTO3 (2).jpg"), otherCard);
  EXPECT_EQ(ReadWholeFile(Destination + "/RECOVEREDPHOTO3 (3).jpg"), kPhoto);

  // Recovering the same photo again into the folder finds its own copy and replaces it.
  WriteFile(Destination + "/RECOVEREDPHOTO5.jpg", kPhoto);
  EXPECT_EQ(RecoverPhoto(find, 5, Destination, Pump).Path, Destination + "/RECOVEREDPHOTO5.jpg");
  EXPECT_EQ(FilesInDestination().size(), 4u);
}

TEST_F(PhotoRecovery, AFailedWriteLeavesNoPartialPhoto) {
  const TBuffData large(256 * 1024, 0x42);
  const TRecoveredFile find = StoredFind(large);
  // A file size limit makes every write past 64 KiB fail, as a full disk would.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  ::getrlimit(RLIMIT_FSIZE, &previous);
  rlimit limited = previous;
  limited.rlim_cur = 64 * 1024;
  ::setrlimit(RLIMIT_FSIZE, &limited);
  try {
    RecoverPhoto(find, 1, Destination, Pump);
    ADD_FAILURE() << "a failed write was reported as written";
  } catch (const EFileError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Cannot write " + Destination + "/RECOVEREDPHOTO1.jpg: File too large");
  }
  ::setrlimit(RLIMIT_FSIZE, &previous);
  EXPECT_TRUE(FilesInDestination().empty());
}

TEST_F(PhotoRecovery, AFindThatWasNotStoredWholeIsWrittenAndMarked) {
  TRecoveredFile find = StoredFind({0xFF, 0xD8, 0xFF, 0xE0});
  find.Size = 5000;
  find.Stored = false;
  const TRecoveredPhoto written = RecoverPhoto(find, 2, Destination, Pump);
  EXPECT_FALSE(written.Whole);
  EXPECT_EQ(ReadWholeFile(written.Path), (TBuffData{0xFF, 0xD8, 0xFF, 0xE0}));

  find.FileName = (Folder / "never-created.TMP").string();
  EXPECT_FALSE(RecoverPhoto(find, 4, Destination, Pump).Whole);
}

TEST_F(PhotoRecovery, AMissingTemporaryFileOfAStoredFindIsAnError) {
  TRecoveredFile find = StoredFind(kPhoto);
  fs::remove(find.FileName);
  EXPECT_THROW(RecoverPhoto(find, 0, Destination, Pump), EFileError);
  EXPECT_TRUE(FilesInDestination().empty());
}

}  // namespace
