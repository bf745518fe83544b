// The scanner's file operations on the running platform, held to the same promises on every
// platform: built and run on Linux and, cross-built, on Windows under wine.

#include "scanner/PlatformFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "scanner/FileIO.h"
#include "scanner/PhotoRecovery.h"
#include "scanner/StoredPhoto.h"
#include "scanner/TempFolder.h"
#include "support/RecordingHost.h"
#include "support/TestFolder.h"

namespace {

namespace fs = std::filesystem;

// The two photos differ in length and bytes, so any overwrite or partial replacement shows in a
// comparison.
const TBuffData kPhoto = {0xFF, 0xD8, 0xFF, 0xE0, 0x12, 0x80, 0x7F, 0xFF, 0xD9};
const TBuffData kOther = {0xFF, 0xD8, 0xFF, 0xE0, 0x01, 0xFF, 0xD9};

class PlatformFiles : public testing::Test {
 protected:
  // Joins with the platform separator, so the same test runs with either kind of path.
  std::string PathOf(const std::string& name) const { return Folder + kPathSeparator + name; }

  TBuffData Contents(const std::string& path) const {
    TBuffData bytes;
    // A failed read is reported, but the test goes on with whatever bytes were read.
    EXPECT_TRUE(::ReadWholeFile(path, bytes).Ok()) << path;
    return bytes;
  }

  void Write(const std::string& path, const TBuffData& bytes) const {
    // A fatal assertion inside this helper returns only from the helper, not from the test that
    // called it.
    ASSERT_TRUE(WriteWholeFile(path, bytes.data(), bytes.size()).Ok()) << path;
  }

  size_t FileCount() const {
    // Counts every entry in the scratch folder, subfolders included.
    return static_cast<size_t>(std::distance(fs::directory_iterator(Scratch.Path), {}));
  }

  fixtures::TTestFolder Scratch{"platform-files"};
  const std::string Folder = Scratch.Path.string();
};

TEST_F(PlatformFiles, WholeFileIsWrittenReadAndEmptiedBeforeItIsWrittenAgain) {
  const std::string path = PathOf("RECOVERED0.TMP");
  // (3 << 20) + 5 is 3145733 bytes. The later short write of nine bytes must truncate it, or the
  // old tail would show after `kPhoto`.
  TBuffData large((3 << 20) + 5, 0x5A);
  large.back() = 0xD9;
  Write(path, large);
  EXPECT_EQ(Contents(path), large) << "more than one chunk, read whole";
  Write(path, kPhoto);
  EXPECT_EQ(Contents(path), kPhoto);
  EXPECT_TRUE(RemoveFile(path).Ok());
  // A second removal of the same file fails.
  EXPECT_FALSE(RemoveFile(path).Ok());
  TBuffData bytes;
  const TFileStatus missing = ::ReadWholeFile(path, bytes);
  EXPECT_FALSE(missing.Ok());
  // A missing file is not reported as a taken name.
  EXPECT_FALSE(missing.NameTaken);
}

TEST_F(PlatformFiles, CreateNewFileAndRenameWithoutReplacingNeverTakeAName) {
  const std::string taken = PathOf("RECOVEREDPHOTO3.jpg");
  Write(taken, kOther);
  // An existing name is refused as taken rather than emptied.
  EXPECT_TRUE(CreateNewFile(taken).NameTaken);

  const std::string fresh = PathOf("fresh");
  Write(fresh, kPhoto);
  const TFileStatus refused = RenameWithoutReplacing(fresh, taken);
  EXPECT_TRUE(refused.NameTaken);
  EXPECT_FALSE(refused.Reason.empty());
  EXPECT_EQ(Contents(taken), kOther);
  EXPECT_EQ(Contents(fresh), kPhoto);

  EXPECT_TRUE(RenameWithoutReplacing(fresh, PathOf("RECOVEREDPHOTO4.jpg")).Ok());
  EXPECT_EQ(Contents(PathOf("RECOVEREDPHOTO4.jpg")), kPhoto);
  EXPECT_TRUE(RenameReplacing(PathOf("RECOVEREDPHOTO4.jpg"), taken).Ok());
  EXPECT_EQ(Contents(taken), kPhoto);
  // "fresh" moved to RECOVEREDPHOTO4.jpg and then onto the taken name, leaving one file.
  EXPECT_EQ(FileCount(), 1u);
}

TEST_F(PlatformFiles, NewUniqueFilesGetNamesOfTheirOwnUnderTheStem) {
  // Dots at both ends of the stem must survive in the unique names.
  const std::string stem = PathOf(".RECOVEREDPHOTO0.jpg.");
  std::string first, second;
  ASSERT_TRUE(WriteNewUniqueFile(stem, kPhoto.data(), kPhoto.size(), first).Ok());
  ASSERT_TRUE(WriteNewUniqueFile(stem, kOther.data(), kOther.size(), second).Ok());
  EXPECT_NE(first, second);
  // `rfind(stem, 0) == 0` checks that the name begins with the stem.
  EXPECT_EQ(first.rfind(stem, 0), 0u);
  EXPECT_EQ(Contents(first), kPhoto);
  EXPECT_EQ(Contents(second), kOther);
}

TEST_F(PlatformFiles, FolderThatIsNotThereCannotBeFlushedOrWritten) {
  EXPECT_TRUE(FlushFolder(Folder).Ok());
  const std::string missing = PathOf("missing");
  EXPECT_FALSE(FlushFolder(missing).Ok());
  std::string reason;
  EXPECT_FALSE(ProveFolderWritable(missing, &reason));
  EXPECT_FALSE(reason.empty());
  EXPECT_TRUE(ProveFolderWritable(Folder));
  // `ProveFolderWritable` leaves no file behind in the folder.
  EXPECT_EQ(FileCount(), 0u);  // the write test leaves nothing behind
}

// The stored form byte for byte, whatever the length: the flip goes by words, and the
// bytes after the last whole word must be flipped too.
TEST_F(PlatformFiles, AStoredPhotoIsEveryByteFlippedAndReadsBackAsItWas) {
  for (const size_t length :
       {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{13}, size_t{70001}}) {
    SCOPED_TRACE(length);
    TBuffData photo(length);
    // Bytes go through `at * 37 + 11` mod 256. At index 1 that is 48 (0x30), stored on disk as
    // 0xB0.
    for (size_t at = 0; at < length; ++at) photo[at] = static_cast<uint8_t>(at * 37 + 11);
    TBuffData stored = photo;
    const std::string path = PathOf("RECOVERED" + std::to_string(length) + ".TMP");
    ASSERT_TRUE(WriteStoredPhoto(path, stored));
    TBuffData expected = photo;
    for (uint8_t& byte : expected) byte ^= 0x80;
    EXPECT_EQ(Contents(path), expected);
    fixtures::TCountingPump pump;
    // `ReadStoredPhoto` undoes the flip, giving back the original bytes.
    EXPECT_EQ(ReadStoredPhoto(path, pump), photo);
  }
}

TEST_F(PlatformFiles, RecoveryKeepsADifferentFileOfTheSameName) {
  TRecoveredFile find;
  find.FileName = PathOf("RECOVERED0.TMP");
  find.Size = static_cast<uint32_t>(kPhoto.size());
  TBuffData stored = kPhoto;
  find.Stored = WriteStoredPhoto(find.FileName, stored);
  ASSERT_TRUE(find.Stored);
  fs::create_directory(Scratch.Path / "out");
  const std::string destination = PathOf("out");
  Write(destination + kPathSeparator + "RECOVEREDPHOTO0.jpg", kOther);

  fixtures::TCountingPump pump;
  const TRecoveredPhoto written = RecoverPhoto(find, 0, destination, pump);
  // The different file already holds the plain name, so the photo takes " (2)".
  EXPECT_EQ(written.Path, destination + kPathSeparator + "RECOVEREDPHOTO0 (2).jpg");
  EXPECT_EQ(Contents(written.Path), kPhoto);
  EXPECT_EQ(Contents(destination + kPathSeparator + "RECOVEREDPHOTO0.jpg"), kOther);
  EXPECT_EQ(std::distance(fs::directory_iterator(Scratch.Path / "out"), {}), 2);
}

TEST_F(PlatformFiles, TempFolderEndsInTheSeparatorAndIsHeldOncePerProgram) {
  const std::string folder = GetUserTempFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), kPathSeparator);
  EXPECT_TRUE(fs::is_directory(folder));
  // A folder of the test's own: the user's may be held by a tool that runs meanwhile.
  const std::string own = Folder + kPathSeparator;
  const std::shared_ptr<TTempFolderLock> lock = LockTempFolder(own);
  // Asking twice for the same folder gives back the same lock object.
  EXPECT_EQ(LockTempFolder(own), lock);
}

}  // namespace
