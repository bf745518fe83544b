// The temporary folder of a scan never lies on the volume being scanned: each find stored
// there would overwrite deleted data that the scan has yet to reach.

#include "scanner/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "scanner/ScanFixture.h"
#include "support/LoopMount.h"
#include "support/MountInfoLine.h"

namespace {

namespace fs = std::filesystem;

// A card image that a mount table of the test's own shows mounted at <scratch>/card.
class TempFolderChoice : public fixtures::ScanTest {
 protected:
  void SetUp() override {
    fs::create_directories(Card / "tmp");
    fs::create_directories(Elsewhere);
    std::ofstream(Root) << "the card's image";
    std::ofstream(Folder / "mounts") << fixtures::MountInfoLine(Root, Card.string());
    Tables.MountTable = (Folder / "mounts").string();
    Tables.SysRoot = (Folder / "sys").string();
  }

  const fs::path Card = Folder / "card";
  const fs::path Elsewhere = Folder / "elsewhere";
  const std::string Root = (Folder / "card.img").string();
  TSystemTables Tables;
};

TEST_F(TempFolderChoice, AFolderOnTheCardIsReplacedByOneElsewhereAndNothingIsMadeOnTheCard) {
  const std::string onCard = (Card / "tmp").string() + "/";
  const TTempFolderChoice choice =
      ChooseTempFolder(Root, onCard, {(Card / "tmp").string(), Elsewhere.string()}, Tables);
  EXPECT_EQ(choice.PassedOver, onCard);
  EXPECT_EQ(choice.Folder, Elsewhere.string() + "/diruruzuz-" + std::to_string(::geteuid()) + "/");
  EXPECT_TRUE(fs::is_empty(Card / "tmp"));
}

TEST_F(TempFolderChoice, AFolderOffTheCardIsKeptAndEveryPlaceOnItIsRefused) {
  const std::string mine = Elsewhere.string() + "/";
  EXPECT_EQ(ChooseTempFolder(Root, mine, {}, Tables).Folder, mine);
  EXPECT_TRUE(ChooseTempFolder(Root, mine, {}, Tables).PassedOver.empty());
  EXPECT_THROW(ChooseTempFolder(Root, "", {(Card / "tmp").string(), Card.string()}, Tables),
               ETempFolderUnsafe);
  EXPECT_TRUE(fs::is_empty(Card / "tmp"));
}

// As it was found: TMPDIR on the card being scanned.
TEST_F(TempFolderChoice, AScanOfTheCardKeepsItsFindsOffIt) {
  auto volume = std::make_unique<fixtures::TMemoryVolume>(64 * 512, 512);
  volume->Place(4 * 512, fixtures::kSmallestJpeg);
  TScanSettings settings;
  settings.Volume = std::move(volume);
  settings.TempFolderPlaces = {(Card / "tmp").string(), Elsewhere.string()};
  settings.Tables = Tables;
  TScanHardDisk scanner(Root, Bar, List, Pump, std::move(settings));
  EXPECT_EQ(scanner.GetTempFolderPassedOver(), (Card / "tmp").string());
  TRecoveredFiles found;
  scanner.Scan(found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].FileName.rfind(Elsewhere.string() + "/", 0), 0u) << found[0].FileName;
  EXPECT_TRUE(found[0].Stored);
  EXPECT_TRUE(fs::is_empty(Card / "tmp"));
}

// The same on a real volume: the partition that holds the temporary folder being scanned.
TEST_F(TempFolderChoice, ARealVolumeHoldingTheTemporaryFolderIsKeptClear) {
  const fs::path mounted = Folder / "mounted";
  fs::create_directories(mounted);
  fixtures::TLoopMount volume((Folder / "card.img").string(), mounted.string());
  if (!volume.Ready()) GTEST_SKIP() << volume.Why();
  fs::create_directories(mounted / "tmp");
  TScanSettings settings;
  settings.TempFolderPlaces = {(mounted / "tmp").string(), Elsewhere.string()};
  TScanHardDisk scanner(volume.Device(), Bar, List, Pump, std::move(settings));
  EXPECT_EQ(scanner.GetTempFolderPassedOver(), (mounted / "tmp").string());
  EXPECT_EQ(scanner.GetTempFolderPath().rfind(Elsewhere.string() + "/", 0), 0u);
  EXPECT_TRUE(fs::is_empty(mounted / "tmp"));
}

}  // namespace
