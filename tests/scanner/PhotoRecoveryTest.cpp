/*
 * Tests turning finds kept in stored form in temporary files into numbered photos in a destination
 * folder, through `RecoverPhoto` for one find and `RecoverSelected` for the ticked ones, plus the
 * `ProveFolderWritable` check. The fixture makes a scratch folder with an "out" folder as
 * destination and writes each find through `WriteStoredPhoto`, so recovery must read it back from
 * that form. A counting pump records how often recovery yields. The tests check the
 * "RECOVEREDPHOTO<index>.jpg" names and their " (n)" forms on a clash, the `Whole` and `Damage`
 * marks, the summary counts, the progress bar and list calls, and that an `EFileError` ends the
 * walk.
 */
#include "scanner/PhotoRecovery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "scanner/FileIO.h"
#include "scanner/PlatformFiles.h"
#include "scanner/StoredPhoto.h"
#include "support/RecordingHost.h"
#include "support/TestFolder.h"

namespace {

namespace fs = std::filesystem;

class PhotoRecovery : public ::testing::Test {
 protected:
  void SetUp() override {
    // The destination must exist before any recovery, and `FilesInDestination` iterates it, which
    // throws on a missing folder.
    fs::create_directories(Folder / "out");
    Destination = (Folder / "out").string();
  }

  // A find whose temporary file holds `photo` in its stored form.
  TRecoveredFile StoredFind(const TBuffData& photo, const std::string& name = "RECOVERED0.TMP") {
    TRecoveredFile find;
    // The temporary file sits in the scratch folder, outside the destination, so it never shows up
    // among the files a test counts there.
    find.FileName = (Folder / name).string();
    find.Size = static_cast<uint32_t>(photo.size());
    TBuffData stored = photo;
    // `Stored` holds whether the stored form was written; the recovery tests branch on it.
    find.Stored = WriteStoredPhoto(find.FileName, stored);
    return find;
  }

  void WriteFile(const std::string& path, const TBuffData& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

  std::vector<std::string> FilesInDestination() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Destination)) {
      names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so the names are sorted to compare against fixed vectors.
    std::sort(names.begin(), names.end());
    return names;
  }

  // `Scratch` must stay declared before `Folder`, which binds a reference to its `Path` during
  // member initialisation in declaration order.
  fixtures::TTestFolder Scratch{"recovery-test"};
  const fs::path& Folder = Scratch.Path;
  std::string Destination;
  fixtures::TCountingPump Pump;
};

const TBuffData kPhoto = {0xFF, 0xD8, 0xFF, 0xE0, 0x12, 0x80, 0x7F, 0xFF, 0xD9};

TEST_F(PhotoRecovery, WritesThePhotosOwnBytesUnderItsFindIndex) {
  const TRecoveredPhoto written = RecoverPhoto(StoredFind(kPhoto), 3, Destination, Pump);
  EXPECT_EQ(written.Path, Destination + kPathSeparator + "RECOVEREDPHOTO3.jpg");
  EXPECT_TRUE(written.Whole);
  EXPECT_EQ(ReadWholeFile(written.Path), kPhoto);
  EXPECT_EQ(Pump.CallCount(), kPhoto.size());  // once per byte transformed
  EXPECT_EQ(FilesInDestination(), std::vector<std::string>{"RECOVEREDPHOTO3.jpg"});
}

TEST_F(PhotoRecovery, ADestinationEndingInASeparatorStillWorks) {
  const TRecoveredPhoto written =
      RecoverPhoto(StoredFind(kPhoto), 0, Destination + kPathSeparator, Pump);
  // A trailing separator is not trimmed: the path carries it twice and still opens.
  EXPECT_EQ(written.Path, Destination + kPathSeparator + kPathSeparator + "RECOVEREDPHOTO0.jpg");
  EXPECT_EQ(ReadWholeFile(written.Path), kPhoto);
}

// Here a clash with different bytes keeps the old file and takes the next free " (n)" name. With
// the plain name and " (2)" both taken, the photo lands at " (3)".
TEST_F(PhotoRecovery, AnotherFileOfTheSameNameIsKeptAndTheSameBytesAreReplaced) {
  const TBuffData otherCard = {0xFF, 0xD8, 0xFF, 0xE0, 0x01, 0xFF, 0xD9};
  WriteFile(Destination + kPathSeparator + "RECOVEREDPHOTO3.jpg", otherCard);
  WriteFile(Destination + kPathSeparator + "RECOVEREDPHOTO3 (2).jpg", otherCard);

  const TRecoveredFile find = StoredFind(kPhoto);
  EXPECT_EQ(RecoverPhoto(find, 3, Destination, Pump).Path,
            Destination + kPathSeparator + "RECOVEREDPHOTO3 (3).jpg");
  EXPECT_EQ(ReadWholeFile(Destination + kPathSeparator + "RECOVEREDPHOTO3.jpg"), otherCard);
  EXPECT_EQ(ReadWholeFile(Destination + kPathSeparator + "RECOVEREDPHOTO3 (2).jpg"), otherCard);
  EXPECT_EQ(ReadWholeFile(Destination + kPathSeparator + "RECOVEREDPHOTO3 (3).jpg"), kPhoto);

  // Recovering the same photo again into the folder finds its own copy and replaces it.
  WriteFile(Destination + kPathSeparator + "RECOVEREDPHOTO5.jpg", kPhoto);
  EXPECT_EQ(RecoverPhoto(find, 5, Destination, Pump).Path,
            Destination + kPathSeparator + "RECOVEREDPHOTO5.jpg");
  // Three files from the first part plus the replaced RECOVEREDPHOTO5.jpg make four, so the
  // replacement made no new file.
  EXPECT_EQ(FilesInDestination().size(), 4u);
}

TEST_F(PhotoRecovery, AFindThatWasNotStoredWholeIsWrittenAndMarked) {
  TRecoveredFile find = StoredFind({0xFF, 0xD8, 0xFF, 0xE0});
  // The claimed size of 5000 exceeds the four bytes on disk; the written photo holds only those
  // four.
  find.Size = 5000;
  find.Stored = false;
  const TRecoveredPhoto written = RecoverPhoto(find, 2, Destination, Pump);
  EXPECT_FALSE(written.Whole);
  EXPECT_EQ(written.Damage, TFindDamage::NotStoredWhole);
  EXPECT_EQ(ReadWholeFile(written.Path), (TBuffData{0xFF, 0xD8, 0xFF, 0xE0}));

  find.FileName = (Folder / "never-created.TMP").string();
  // A find not stored whole whose temporary file is missing still returns without throwing. A
  // stored find in that state throws.
  EXPECT_FALSE(RecoverPhoto(find, 4, Destination, Pump).Whole);
}

// A find the card could not read whole is written as it was kept, zeros and all, and says
// why it is not the photo; the summary counts it apart from the finds not stored whole.
TEST_F(PhotoRecovery, AFindOnUnreadableSectorsIsWrittenAsKeptAndSaysWhy) {
  TRecoveredFiles finds = {StoredFind(kPhoto, "RECOVERED0.TMP"),
                           StoredFind(kPhoto, "RECOVERED1.TMP")};
  // Only the second find is marked unreadable. The summary counts it under `Unreadable` and not
  // `Incomplete`, while `Written` counts both.
  finds[1].Damage = TFindDamage::UnreadableSectors;
  finds[1].UnreadableSectors = 1;
  for (TRecoveredFile& find : finds) find.Selected = true;
  const TRecoveredPhoto written = RecoverPhoto(finds[1], 1, Destination, Pump);
  EXPECT_FALSE(written.Whole);
  EXPECT_EQ(written.Damage, TFindDamage::UnreadableSectors);
  EXPECT_EQ(ReadWholeFile(written.Path), kPhoto);

  TSilentProgressBar bar;
  // A list that ignores its rows, since only the summary is checked here.
  class : public TRecoveringList {
    void AddRow(size_t, const TRecoveredPhoto&) override {}
    void ScrollToLastRow() override {}
  } list;
  const TRecoverySummary summary = RecoverSelected(finds, Destination, bar, list, Pump);
  EXPECT_EQ(summary.Written, 2u);
  EXPECT_EQ(summary.Unreadable, 1u);
  EXPECT_EQ(summary.Incomplete, 0u);
}

TEST_F(PhotoRecovery, AMissingTemporaryFileOfAStoredFindIsAnError) {
  TRecoveredFile find = StoredFind(kPhoto);
  fs::remove(find.FileName);
  EXPECT_THROW(RecoverPhoto(find, 0, Destination, Pump), EFileError);
  // The throw leaves no partial photo behind in the destination.
  EXPECT_TRUE(FilesInDestination().empty());
}

// Records each row's find index and path in call order, and counts the scrolls.
class TRowRecorder : public TRecoveringList {
 public:
  std::vector<std::pair<size_t, std::string>> Rows;
  int Scrolls = 0;
  void AddRow(size_t findIndex, const TRecoveredPhoto& photo) override {
    Rows.push_back({findIndex, photo.Path});
  }
  void ScrollToLastRow() override { ++Scrolls; }
};

TEST_F(PhotoRecovery, RecoversTheTickedFindsInOrderAndFollowsTheWalk) {
  TRecoveredFiles finds;
  for (int index = 0; index < 10; ++index) {
    TBuffData photo = kPhoto;
    // Byte 4 carries the find's index, so each written photo can be matched to its find.
    photo[4] = static_cast<uint8_t>(index);
    finds.push_back(StoredFind(photo, "RECOVERED" + std::to_string(index) + ".TMP"));
  }
  for (const int ticked : {0, 3, 7}) finds[ticked].Selected = true;
  fixtures::TRecordingProgressBar bar;
  TRowRecorder rows;

  const TRecoverySummary summary = RecoverSelected(finds, Destination, bar, rows, Pump);
  EXPECT_EQ(summary.Written, 3u);
  EXPECT_EQ(summary.Incomplete, 0u);
  EXPECT_EQ(rows.Rows, (std::vector<std::pair<size_t, std::string>>{
                           {0, Destination + kPathSeparator + "RECOVEREDPHOTO0.jpg"},
                           {3, Destination + kPathSeparator + "RECOVEREDPHOTO3.jpg"},
                           {7, Destination + kPathSeparator + "RECOVEREDPHOTO7.jpg"}}));
  // One scroll per row added.
  EXPECT_EQ(rows.Scrolls, 3);
  EXPECT_EQ(ReadWholeFile(Destination + kPathSeparator + "RECOVEREDPHOTO7.jpg")[4], 7);
  EXPECT_EQ(FilesInDestination().size(), 3u);
  // Two range calls, "min 0" and "max 9" for ten finds, then ten more, the last at "position 9".
  // Ticked and unticked finds alike move the bar.
  ASSERT_EQ(bar.Calls.size(), 12u);
  EXPECT_EQ(bar.Calls[0], "min 0");
  EXPECT_EQ(bar.Calls[1], "max 9");
  EXPECT_EQ(bar.Calls.back(), "position 9");
  // Once before every find and once per byte of the three photos.
  EXPECT_EQ(Pump.CallCount(), 10 + 3 * kPhoto.size());
}

TEST_F(PhotoRecovery, AFileErrorEndsTheRecoveryAndKeepsWhatWasWritten) {
  TRecoveredFiles finds = {StoredFind(kPhoto, "RECOVERED0.TMP"),
                           StoredFind(kPhoto, "RECOVERED1.TMP")};
  finds[0].Selected = finds[1].Selected = true;
  fs::remove(finds[1].FileName);
  fixtures::TRecordingProgressBar bar;
  TRowRecorder rows;
  EXPECT_THROW(RecoverSelected(finds, Destination, bar, rows, Pump), EFileError);
  // The first find's row and file survive the error on the second.
  EXPECT_EQ(rows.Rows.size(), 1u);
  EXPECT_EQ(FilesInDestination(), std::vector<std::string>{"RECOVEREDPHOTO0.jpg"});
}

TEST_F(PhotoRecovery, TheWriteTestLeavesTheUsersFilesAlone) {
  EXPECT_TRUE(ProveFolderWritable(Destination));
  EXPECT_TRUE(FilesInDestination().empty());
  // A check.DAT of the user's is neither truncated nor deleted.
  WriteFile(Destination + kPathSeparator + "check.DAT", kPhoto);
  EXPECT_TRUE(ProveFolderWritable(Destination));
  EXPECT_EQ(FilesInDestination(), std::vector<std::string>{"check.DAT"});
  EXPECT_EQ(ReadWholeFile(Destination + kPathSeparator + "check.DAT"), kPhoto);

  // An empty path and a folder that does not exist both fail the check.
  EXPECT_FALSE(ProveFolderWritable(""));
  EXPECT_FALSE(ProveFolderWritable(Destination + kPathSeparator + "missing"));
}

TEST_F(PhotoRecovery, NoFindsLeaveTheProgressBarAlone) {
  fixtures::TRecordingProgressBar bar;
  TRowRecorder rows;
  EXPECT_EQ(RecoverSelected({}, Destination, bar, rows, Pump).Written, 0u);
  // With no finds, not even the range calls are made.
  EXPECT_TRUE(bar.Calls.empty());
}

}  // namespace
