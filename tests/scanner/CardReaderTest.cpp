// A find that the temporary folder could not keep whole (it was full) is read again from the
// card when it is written; only when the card cannot give it is it written in part, marked.

#include "scanner/CardReader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "ScanFixture.h"
#include "scanner/FileIO.h"
#include "scanner/PhotoRecovery.h"
#include "scanner/StoredPhoto.h"
#include "tools/fixtures/JpegFactory.h"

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

}  // namespace
