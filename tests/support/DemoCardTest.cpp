// The demo card image must hold every demo photo, deleted ones included, whole and at a
// sector start, where its manifest says: that is what a scan of the card will find.

#include "tools/fixtures/DemoCard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace fixtures {
namespace {

// Offset defaults to -1 so a line without an offset fails the positive-offset assertion.
struct TManifestEntry {
  int64_t Offset = -1;
  size_t Size = 0;
  std::string State;
  std::string Kind;
};

// A missing file yields an empty vector, which the image-size assertion then reports.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Each line holds whitespace-separated name, offset, size, state and kind. Blank lines and lines
// starting with '#' are skipped. A repeated name keeps its last line.
std::map<std::string, TManifestEntry> ReadManifest(const std::string& path) {
  std::map<std::string, TManifestEntry> entries;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name;
    TManifestEntry entry;
    fields >> name >> entry.Offset >> entry.Size >> entry.State >> entry.Kind;
    entries[name] = entry;
  }
  return entries;
}

class DemoCard : public testing::Test {
 protected:
  // Loaded once for the whole suite; the tests only read these statics.
  static void SetUpTestSuite() {
    Image = ReadFile(DIRURUZUZ_DEMO_DIR "/demo-card.img");
    Manifest = ReadManifest(DIRURUZUZ_DEMO_DIR "/demo-card.txt");
    Photos = DemoCardPhotos();
  }
  static std::vector<uint8_t> Image;
  static std::map<std::string, TManifestEntry> Manifest;
  static std::vector<TDemoPhoto> Photos;
};

std::vector<uint8_t> DemoCard::Image;
std::map<std::string, TManifestEntry> DemoCard::Manifest;
std::vector<TDemoPhoto> DemoCard::Photos;

TEST_F(DemoCard, HoldsEveryPhotoWholeAtASectorStartWhereTheManifestSays) {
  // The card is 8 MiB; any other size, including an empty read, stops the test with the folder
  // named.
  ASSERT_EQ(Image.size(), 8u << 20) << "no demo card image in " DIRURUZUZ_DEMO_DIR;
  // Equal counts plus a manifest hit for every photo make the manifest and the photo list match
  // one to one.
  ASSERT_EQ(Manifest.size(), Photos.size());
  for (const TDemoPhoto& photo : Photos) {
    SCOPED_TRACE(photo.Name);
    const auto entry = Manifest.find(std::string(DemoCardFolder) + "/" + photo.Name);
    ASSERT_NE(entry, Manifest.end());
    const TManifestEntry& listed = entry->second;
    EXPECT_EQ(listed.Size, photo.Bytes.size());
    EXPECT_EQ(listed.State, photo.Deleted ? "deleted" : "live");
    EXPECT_EQ(listed.Kind, JpegKindName(photo.Kind));
    EXPECT_EQ(listed.Offset % DemoCardSectorSize, 0);
    // Offset 0 would be the boot sector, and -1 is the default left when the line lacks an offset.
    ASSERT_GT(listed.Offset, 0);
    // Checked before std::equal so the comparison cannot read past the image.
    ASSERT_LE(size_t(listed.Offset) + photo.Bytes.size(), Image.size());
    EXPECT_TRUE(std::equal(photo.Bytes.begin(), photo.Bytes.end(), Image.begin() + listed.Offset));
  }
}

TEST_F(DemoCard, HasLiveAndDeletedPhotosOfManyLayoutsAndSizes) {
  const auto deleted =
      std::count_if(Photos.begin(), Photos.end(), [](const TDemoPhoto& p) { return p.Deleted; });
  // At least three deleted photos and at least three live ones.
  EXPECT_GE(deleted, 3);
  EXPECT_GE(Photos.size() - size_t(deleted), 3u);
  const auto large = std::count_if(Photos.begin(), Photos.end(),
                                   [](const TDemoPhoto& p) { return p.Bytes.size() >= 100'000; });
  EXPECT_GE(large, 6);
  for (TJpegKind kind : {TJpegKind::Jfif, TJpegKind::ExifWithThumbnail, TJpegKind::Progressive,
                         TJpegKind::MultiPicture, TJpegKind::DqtFirst})
    EXPECT_TRUE(std::any_of(Photos.begin(), Photos.end(), [&](const TDemoPhoto& p) {
      return p.Kind == kind;
    })) << JpegKindName(kind);
}

TEST_F(DemoCard, PhotosDoNotOverlap) {
  std::vector<std::pair<int64_t, int64_t>> spans;
  for (const auto& [name, entry] : Manifest)
    spans.emplace_back(entry.Offset, entry.Offset + int64_t(entry.Size));
  // Sorted by start, each span must end at or before the next one begins; touching spans are
  // allowed.
  std::sort(spans.begin(), spans.end());
  for (size_t i = 1; i < spans.size(); ++i) EXPECT_LE(spans[i - 1].second, spans[i].first);
}

}  // namespace
}  // namespace fixtures
