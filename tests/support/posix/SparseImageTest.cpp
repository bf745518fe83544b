// Volume images of gigabytes cost the disk only what was placed in them.

#include "tools/fixtures/VolumeImage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace fixtures {
namespace {

TEST(VolumeImage, LargeVolumeIsWrittenSparse) {
  const std::string path = testing::TempDir() + "sparse-image-" + std::to_string(::getpid()) + ".img";
  TVolumeImageBuilder builder(5LL << 30);
  builder.Place((4LL << 30) + 512 * 7, std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xD9});
  builder.WriteTo(path);
  struct stat info {};
  const int found = ::stat(path.c_str(), &info);
  std::remove(path.c_str());
  ASSERT_EQ(found, 0);
  EXPECT_LT(info.st_blocks * 512, 1 << 20) << "only the placed bytes take room on disk";
}

}  // namespace
}  // namespace fixtures
