// A disk that fills up under the recovery writer and under the found-photo store, made with
// what POSIX systems offer for it: a file size limit and a small tmpfs.

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "scanner/CardReader.h"
#include "scanner/FileIO.h"
#include "scanner/PhotoRecovery.h"
#include "scanner/ScanFixture.h"
#include "scanner/StoredPhoto.h"
#include "tools/fixtures/JpegFactory.h"
#include "tools/fixtures/VolumeImage.h"

namespace {

namespace fs = std::filesystem;

using FullDisk = fixtures::ScanTest;

TEST_F(FullDisk, AFailedWriteLeavesNoPartialPhoto) {
  const std::string destination = (Folder / "out").string();
  fs::create_directories(destination);
  TBuffData large(256 * 1024, 0x42);
  TRecoveredFile find;
  find.FileName = (Folder / "RECOVERED0.TMP").string();
  find.Size = static_cast<uint32_t>(large.size());
  find.Stored = WriteStoredPhoto(find.FileName, large);
  // A file size limit makes every write past 64 KiB fail, as a full disk would.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  ::getrlimit(RLIMIT_FSIZE, &previous);
  rlimit limited = previous;
  limited.rlim_cur = 64 * 1024;
  ::setrlimit(RLIMIT_FSIZE, &limited);
  try {
    RecoverPhoto(find, 1, destination, Pump);
    ADD_FAILURE() << "a failed write was reported as written";
  } catch (const EFileError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Cannot write " + destination + "/RECOVEREDPHOTO1.jpg: File too large");
  }
  ::setrlimit(RLIMIT_FSIZE, &previous);
  EXPECT_TRUE(fs::is_empty(destination));
}

// Mounts a tmpfs of `bytes` at `folder` for the test's life; undone whatever the test did.
class TSmallTmpfs {
 public:
  TSmallTmpfs(const fs::path& folder, int bytes) : Folder(folder) {
    fs::create_directories(folder);
    Mounted = ::geteuid() == 0 && std::system(("mount -t tmpfs -o size=" + std::to_string(bytes) +
                                               " none '" + folder.string() + "' >/dev/null 2>&1")
                                                  .c_str()) == 0;
  }
  ~TSmallTmpfs() {
    if (Mounted && std::system(("umount '" + Folder.string() + "'").c_str()) != 0) {
      std::system(("umount -l '" + Folder.string() + "'").c_str());
    }
  }
  bool Mounted = false;

 private:
  fs::path Folder;
};

// As it was found: a temporary folder that fills up during the scan.
TEST_F(FullDisk, AFullTemporaryFolderStillGivesWholePhotosWhileTheCardIsThere) {
  TSmallTmpfs tmpfs(Folder / "small", 64 * 1024);
  if (!tmpfs.Mounted) GTEST_SKIP() << "mounting a small tmpfs needs root";
  fixtures::TVolumeImageBuilder image(4 << 20, 512);
  std::vector<TBuffData> photos;
  for (unsigned seed = 1; seed <= 4; ++seed) {
    photos.push_back(fixtures::MakeJpegAtLeast(40'000, seed));
    image.PlaceAtSector(1 + (seed - 1) * 200, photos.back());
  }
  const std::string card = (Folder / "card.img").string();
  image.WriteTo(card);
  TScanSettings settings;
  settings.TempFolder = (Folder / "small").string() + "/";
  TScanHardDisk scanner(card, Bar, List, Pump, std::move(settings));
  TRecoveredFiles found;
  scanner.Scan(found);
  ASSERT_EQ(found.size(), photos.size());
  EXPECT_FALSE(found.back().Stored);  // the folder was full by then
  for (TRecoveredFile& find : found) find.Selected = true;

  fixtures::TRecordingProgressBar bar;
  struct TList : TRecoveringList {
    void AddRow(size_t, const TRecoveredPhoto& photo) override { Whole.push_back(photo.Whole); }
    void ScrollToLastRow() override {}
    std::vector<bool> Whole;
  } list;
  const std::string out = (Folder / "out").string();
  fs::create_directories(out);
  TCardReader present(card);
  EXPECT_EQ(RecoverSelected(found, out, bar, list, Pump, &present).Incomplete, 0u);
  for (size_t i = 0; i < photos.size(); ++i) {
    EXPECT_EQ(ReadWholeFile(RecoveredPhotoName(out, i)), photos[i]) << i;
  }

  fs::remove(card);  // the card is gone
  fs::remove_all(out);
  fs::create_directories(out);
  TCardReader gone(card);
  const TRecoverySummary summary = RecoverSelected(found, out, bar, list, Pump, &gone);
  EXPECT_GT(summary.Incomplete, 0u);
  EXPECT_EQ(summary.Written, photos.size());
  EXPECT_FALSE(list.Whole.back());
}

}  // namespace
