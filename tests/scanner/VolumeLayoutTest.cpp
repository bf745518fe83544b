// The cluster grid from a card's boot sector: FAT12, FAT16, FAT32 and exFAT, boot sectors
// that must not be taken for one, and the sector grid when there is none.

#include "scanner/VolumeLayout.h"

#include <gtest/gtest.h>

#include <cstring>

#include "rawdisk/VolumeAccess.h"
#include "support/MemoryVolume.h"
#include "tools/fixtures/CameraCard.h"

namespace {

struct TBootSector {
  std::vector<uint8_t> Bytes = std::vector<uint8_t>(512, 0);

  TBootSector() {
    Bytes[0] = 0xEB;
    Bytes[510] = 0x55;
    Bytes[511] = 0xAA;
  }
  TBootSector& U8(size_t at, uint8_t value) {
    Bytes[at] = value;
    return *this;
  }
  TBootSector& U16(size_t at, uint16_t value) {
    Bytes[at] = uint8_t(value);
    Bytes[at + 1] = uint8_t(value >> 8);
    return *this;
  }
  TBootSector& U32(size_t at, uint32_t value) {
    U16(at, uint16_t(value));
    return U16(at + 2, uint16_t(value >> 16));
  }
  TBootSector& Text(size_t at, const char* text) {
    std::memcpy(&Bytes[at], text, std::strlen(text));
    return *this;
  }
};

// bytes per sector, sectors per cluster, reserved sectors, FATs, root entries, total sectors
// (16-bit), FAT sectors (16-bit)
TBootSector Fat16Style(uint16_t perCluster, uint16_t rootEntries, uint16_t total, uint16_t fat) {
  return TBootSector().U16(11, 512).U8(13, uint8_t(perCluster)).U16(14, 1).U8(16, 2)
      .U16(17, rootEntries).U16(19, total).U16(22, fat);
}

TBootSector ExFat(uint8_t sectorShift, uint8_t clusterShift, uint32_t heap, uint32_t length) {
  return TBootSector().Text(3, "EXFAT   ").U32(72, length).U32(88, heap).U8(108, sectorShift)
      .U8(109, clusterShift);
}

struct TLayoutCase {
  const char* Name;
  TBootSector Sector;
  int64_t ClusterBytes;  // 0: not a boot sector this knows
  int64_t DataStart;
};

TEST(VolumeLayout, BootSectorsGiveTheirClusterGridAndOthersNone) {
  const fixtures::TCameraCard card(64 << 20, 32768);
  const std::vector<uint8_t> fat32 = card.Image().Bytes();
  TBootSector camera;
  camera.Bytes.assign(fat32.begin(), fat32.begin() + 512);

  const TLayoutCase cases[] = {
      {"FAT12 floppy", Fat16Style(1, 224, 2880, 9), 512, (1 + 18 + 14) * 512},
      {"FAT16", Fat16Style(4, 512, 40000, 40), 2048, (1 + 80 + 32) * 512},
      {"FAT32 camera card", camera, 32768, card.DataStart()},
      {"exFAT", ExFat(9, 6, 2048, 131072), 32768, 2048 * 512},
      {"exFAT, 4 KiB sectors", ExFat(12, 3, 64, 16384), 32768, 64 * 4096},
      {"no 55 AA", Fat16Style(4, 512, 40000, 40).U8(511, 0), 0, 0},
      {"no jump", Fat16Style(4, 512, 40000, 40).U8(0, 0), 0, 0},
      {"no sectors per cluster", Fat16Style(0, 512, 40000, 40), 0, 0},
      {"NTFS: no reserved sectors, no FAT", TBootSector().Text(3, "NTFS    ").U16(11, 512).U8(13, 8),
       0, 0},
      {"data area past the volume's end", Fat16Style(4, 512, 100, 40), 0, 0},
      {"exFAT heap past the volume's end", ExFat(9, 6, 2048, 1024), 0, 0},
      {"exFAT clusters over 32 MiB", ExFat(9, 17, 2048, 131072), 0, 0},
  };
  for (const TLayoutCase& test : cases) {
    SCOPED_TRACE(test.Name);
    const auto layout = LayoutFromBootSector(test.Sector.Bytes.data(), test.Sector.Bytes.size());
    ASSERT_EQ(layout.has_value(), test.ClusterBytes != 0);
    if (!layout) continue;
    EXPECT_EQ(layout->ClusterBytes, test.ClusterBytes);
    EXPECT_EQ(layout->DataStart, test.DataStart);
    EXPECT_TRUE(layout->FromBootSector);
  }
}

TEST(VolumeLayout, IsReadFromSectorZeroAndWithoutABootSectorEverySectorIsABoundary) {
  const TBootSector fat16 = Fat16Style(4, 512, 2048, 2);
  for (const bool readable : {true, false}) {
    SCOPED_TRACE(readable ? "a FAT16 boot sector" : "sector 0 unreadable");
    fixtures::TMemoryVolume volume(1 << 20, 512);
    volume.Place(0, fat16.Bytes);
    if (!readable) volume.MakeUnreadable(0);
    const TVolumeLayout layout = ReadVolumeLayout(volume, "E:\\");
    EXPECT_EQ(layout.FromBootSector, readable);
    EXPECT_EQ(layout.ClusterBytes, readable ? 2048 : 512);
    EXPECT_EQ(layout.DataStart, readable ? (1 + 4 + 32) * 512 : 0);
    ASSERT_EQ(volume.Reads.size(), 1u);
    EXPECT_EQ(volume.Reads[0].Start, 0u);
    EXPECT_EQ(volume.Reads[0].Count, 1u);
  }
}

TEST(VolumeLayout, BoundariesLieOnTheGridFromTheDataArea) {
  const TVolumeLayout layout{4096, 1536, true};
  EXPECT_EQ(layout.BoundaryAtOrBefore(1536), 1536);
  EXPECT_EQ(layout.BoundaryAtOrBefore(5631), 1536);
  EXPECT_EQ(layout.BoundaryAtOrAfter(1537), 5632);
  EXPECT_EQ(layout.BoundaryAtOrAfter(5632), 5632);
  EXPECT_EQ(layout.BoundaryAtOrBefore(1000), 1536 - 4096);  // before the data area too
}

}  // namespace
