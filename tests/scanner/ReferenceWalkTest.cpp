// The scanner against a plain byte-by-byte rendering of its walks, on volumes of noise rich
// in the bytes that matter (FF, D8, D9, E1) and signatures at sector starts: the same finds
// and the same number of calls to the message pump.

#include <gtest/gtest.h>

#include <random>

#include "ScanFixture.h"

namespace {

using fixtures::ScanTest;
using fixtures::TMemoryVolume;

constexpr int64_t kBound = 0x1400000;

struct TReferenceScan {
  std::vector<std::pair<int64_t, uint32_t>> Finds;
  uint64_t PumpCalls = 1;  // the scanner's constructor
};

// Length of the photo at `offset` by the walk's steps, one byte at a time; 0 for none. The
// walk ends without a find where the bytes it needs lie past the volume's end.
uint32_t ReferenceCarve(const TMemoryVolume& volume, int64_t total, int64_t offset,
                        uint64_t& pumpCalls) {
  auto byte = [&](int64_t position) { return volume.ByteAt(position); };
  if (offset + 4 > total || byte(offset) != 0xFF || byte(offset + 1) != 0xD8 ||
      byte(offset + 2) != 0xFF ||
      (byte(offset + 3) != 0xE0 && byte(offset + 3) != 0xE1 && byte(offset + 3) != 0xFE)) {
    return 0;
  }
  int64_t position = offset + 2;
  int64_t length = 2;
  while (length < kBound) {
    if (position >= total) return 0;
    ++pumpCalls;
    if (byte(position) == 0xFF) {
      if (position + 1 >= total) return 0;
      if (byte(position + 1) == 0xD9) return static_cast<uint32_t>(length + 2);
      if (byte(position + 1) == 0xE1) {
        if (position + 3 >= total) return 0;
        const int64_t jump = byte(position + 2) * 256 + byte(position + 3) + 4;
        position += jump;
        length += jump;
        continue;
      }
    }
    ++position;
    ++length;
  }
  return 0;
}

TReferenceScan ReferenceScan(const TMemoryVolume& volume, int64_t total, int32_t sectorSize) {
  TReferenceScan scan;
  const int64_t sectors = total / sectorSize;
  for (int64_t sector = 1; sector < sectors;) {
    ++scan.PumpCalls;
    const uint32_t length = ReferenceCarve(volume, total, sector * sectorSize, scan.PumpCalls);
    if (length > 0) scan.Finds.push_back({sector * sectorSize, length});
    const int64_t skip = (length + sectorSize - 1) / sectorSize;
    sector += skip > 0 ? skip : 1;
    ++scan.PumpCalls;
  }
  return scan;
}

std::unique_ptr<TMemoryVolume> NoisyVolume(unsigned seed, int64_t total, int32_t sectorSize) {
  auto volume = std::make_unique<TMemoryVolume>(total, sectorSize);
  std::mt19937 random(seed);
  std::vector<uint8_t> noise(static_cast<size_t>(total));
  const uint8_t interesting[] = {0xFF, 0xFF, 0xFF, 0xD8, 0xD9, 0xE1, 0x00, 0x00, 0x01};
  for (uint8_t& value : noise) {
    value = random() % 4 == 0 ? interesting[random() % std::size(interesting)]
                              : static_cast<uint8_t>(random());
  }
  for (int64_t sector = 1; sector < total / sectorSize; ++sector) {
    if (random() % 5 != 0) continue;
    const uint8_t app[] = {0xE0, 0xE1, 0xFE};
    const uint8_t signature[] = {0xFF, 0xD8, 0xFF, app[random() % 3]};
    std::copy(std::begin(signature), std::end(signature), noise.begin() + sector * sectorSize);
  }
  volume->Place(0, noise);
  return volume;
}

TEST_F(ScanTest, FindsAndPumpCallsMatchTheByteByByteWalk) {
  struct TCase {
    unsigned Seed;
    int32_t SectorSize;
    int64_t Total;
  };
  const TCase cases[] = {
      {1, 512, 2 << 20}, {2, 512, (1 << 20) + 300}, {3, 4096, 3 << 20}, {4, 2048, 1 << 20}};
  for (const TCase& c : cases) {
    auto volume = NoisyVolume(c.Seed, c.Total, c.SectorSize);
    const TReferenceScan expected = ReferenceScan(*volume, c.Total, c.SectorSize);
    ASSERT_GT(expected.Finds.size(), 10u) << "the noise should hold photos";

    const uint64_t callsBefore = Pump.CallCount();
    const TRecoveredFiles found = Scan(std::move(volume));
    std::vector<std::pair<int64_t, uint32_t>> finds;
    for (const TRecoveredFile& file : found) finds.push_back({file.Offset, file.Size});
    EXPECT_EQ(finds, expected.Finds) << "seed " << c.Seed;
    EXPECT_EQ(Pump.CallCount() - callsBefore, expected.PumpCalls) << "seed " << c.Seed;
  }
}

}  // namespace
