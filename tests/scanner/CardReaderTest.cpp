// A find that the temporary folder could not keep whole (it was full) is read again from the
// card when it is written; only when the card cannot give it is it written in part, marked.

#include "scanner/CardReader.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "ScanFixture.h"
#include "scanner/FileIO.h"
#include "scanner/PhotoRecovery.h"
#include "scanner/StoredPhoto.h"
#include "tools/fixtures/JpegFactory.h"
#include "tools/fixtures/VolumeImage.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kOffset = 8 * 512;

class CardReader : public fixtures::ScanTest {
 protected:
  void SetUp() override {
    Photo = fixtures::MakeJpegAtLeast(20'000, 7);
    fs::create_directories(Folder / "out");
    Find.FileName = (Folder / "RECOVERED0.TMP").string();
    Find.Offset = kOffset;
    Find.Size = static_cast<uint32_t>(Photo.size());
    Find.Stored = false;
    // What a full temporary folder kept: the first bytes only.
    TBuffData kept(Photo.begin(), Photo.begin() + 4096);
    FlipTopBits(kept.data(), kept.size());
    EXPECT_TRUE(WriteWholeFile(Find.FileName, kept.data(), kept.size()).Ok());
  }

  std::unique_ptr<TCardReader> CardHolding(const TBuffData& bytes) {
    return std::make_unique<TCardReader>("memory-card", [bytes] {
      auto volume = std::make_unique<fixtures::TMemoryVolume>(256 * 512, 512);
      volume->Place(kOffset, bytes);
      return volume;
    });
  }

  TRecoveredPhoto Recover(const TCardReader* card) {
    return RecoverPhoto(Find, 0, (Folder / "out").string(), Pump, card);
  }

  TBuffData Photo;
  TRecoveredFile Find;
};

TEST_F(CardReader, AFindNotStoredWholeIsWrittenWholeFromTheCard) {
  auto card = CardHolding(Photo);
  const TRecoveredPhoto written = Recover(card.get());
  EXPECT_TRUE(written.Whole);
  EXPECT_EQ(ReadWholeFile(written.Path), Photo);
}

TEST_F(CardReader, WithoutTheCardItIsWrittenAsFarAsItWasKeptAndMarked) {
  TBuffData otherPhoto = Photo;
  otherPhoto[100] ^= 0x55;  // another card in the reader: what was kept does not match
  TBuffData cut(Photo.begin(), Photo.end() - 2);  // no end marker where the find ended
  auto gone = std::make_unique<TCardReader>((Folder / "no-card.img").string());
  auto other = CardHolding(otherPhoto);
  auto damaged = CardHolding(cut);
  const std::vector<const TCardReader*> cards = {nullptr, gone.get(), other.get(), damaged.get()};
  for (const TCardReader* card : cards) {
    const TRecoveredPhoto written = Recover(card);
    EXPECT_FALSE(written.Whole);
    EXPECT_EQ(ReadWholeFile(written.Path), TBuffData(Photo.begin(), Photo.begin() + 4096));
  }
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
TEST_F(CardReader, AFullTemporaryFolderStillGivesWholePhotosWhileTheCardIsThere) {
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
