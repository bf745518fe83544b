// The cluster grid from a card's boot sector: FAT12, FAT16, FAT32 and exFAT, boot sectors
// that must not be taken for one; through a partition table, from a damaged boot sector's
// backup, and learnt from the photos' starts; the sector grid when there is none.

#include "scanner/VolumeLayout.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ScanFixture.h"
#include "rawdisk/VolumeAccess.h"
#include "support/MemoryVolume.h"
#include "tools/fixtures/CameraCard.h"
#include "tools/fixtures/CardFormat.h"
#include "tools/fixtures/PartitionTable.h"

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
  return TBootSector()
      .U16(11, 512)
      .U8(13, uint8_t(perCluster))
      .U16(14, 1)
      .U8(16, 2)
      .U16(17, rootEntries)
      .U16(19, total)
      .U16(22, fat);
}

TBootSector ExFat(uint8_t sectorShift, uint8_t clusterShift, uint32_t heap, uint32_t length) {
  return TBootSector()
      .Text(3, "EXFAT   ")
      .U32(72, length)
      .U32(88, heap)
      .U8(108, sectorShift)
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
      {"NTFS: no reserved sectors, no FAT",
       TBootSector().Text(3, "NTFS    ").U16(11, 512).U8(13, 8), 0, 0},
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

TEST(VolumeLayout, IsReadFromSectorZeroAloneWhenItHoldsABootSectorAndElseEverySectorIsABoundary) {
  const TBootSector fat16 = Fat16Style(4, 512, 2048, 2);
  for (const bool readable : {true, false}) {
    SCOPED_TRACE(readable ? "a FAT16 boot sector" : "sector 0 unreadable");
    fixtures::TMemoryVolume volume(4 << 20, 512);
    volume.Place(0, fat16.Bytes);
    if (!readable) volume.MakeUnreadable(0);
    const TVolumeLayout layout = ReadVolumeLayout(volume, "E:\\");
    EXPECT_EQ(layout.FromBootSector, readable);
    EXPECT_EQ(layout.ClusterBytes, readable ? 2048 : 512);
    EXPECT_EQ(layout.DataStart, readable ? (1 + 4 + 32) * 512 : 0);
    if (!readable) {
      // The backups' sectors and the first MiB looked at for photos, and no more: a card
      // that fails is read once, by the scan.
      for (const fixtures::TRawRead& read : volume.Reads) EXPECT_LE(read.Start + read.Count, 2048u);
      continue;
    }
    ASSERT_EQ(volume.Reads.size(), 1u);
    EXPECT_EQ(volume.Reads[0].Start, 0u);
    EXPECT_EQ(volume.Reads[0].Count, 1u);
  }
}

// A card as a formatter leaves it: the volume alone or in the one partition of an MBR or a
// GPT; its first boot sector damaged or not; or no boot sector at all, only photos.
struct TDiskCase {
  const char* Name;
  fixtures::TFileSystem System;
  fixtures::TDiskLayout Disk;
  bool FirstBootSectorDamaged;
};

constexpr int64_t kDiskBytes = 16 << 20;

// The disk's image and the grid its volume was written on.
std::pair<fixtures::TVolumeImageBuilder, fixtures::TVolumeFormat> DiskOf(const TDiskCase& test,
                                                                         int clusterBytes) {
  using fixtures::TDiskLayout;
  fixtures::TVolumeImageBuilder disk(kDiskBytes);
  fixtures::TPartitionPlace place{0, kDiskBytes};
  if (test.Disk != TDiskLayout::VolumeOnly)
    place = fixtures::PartitionPlace(test.Disk == TDiskLayout::Gpt, kDiskBytes);
  const fixtures::TVolumeFormat format =
      fixtures::PlanVolume(test.System, place.Start, place.Bytes, clusterBytes);
  if (test.Disk == TDiskLayout::Mbr) fixtures::WriteMbr(disk, place, 0x0C);
  if (test.Disk == TDiskLayout::Gpt) fixtures::WriteGpt(disk, place);
  fixtures::WriteVolume(disk, format, {});
  if (test.FirstBootSectorDamaged) disk.Fill(place.Start, 512, fixtures::TFillPattern::Noise, 3);
  return {std::move(disk), format};
}

std::unique_ptr<fixtures::TMemoryVolume> VolumeOf(const fixtures::TVolumeImageBuilder& image) {
  auto volume = std::make_unique<fixtures::TMemoryVolume>(image.Size(), 512);
  volume->Place(0, image.Bytes());
  return volume;
}

TEST(VolumeLayout, IsFoundThroughAPartitionTableAndTheBackupOfADamagedBootSector) {
  using fixtures::TDiskLayout;
  using fixtures::TFileSystem;
  const TDiskCase cases[] = {
      {"FAT32 alone", TFileSystem::Fat32, TDiskLayout::VolumeOnly, false},
      {"FAT32 in an MBR partition", TFileSystem::Fat32, TDiskLayout::Mbr, false},
      {"FAT32 in a GPT partition", TFileSystem::Fat32, TDiskLayout::Gpt, false},
      {"exFAT in an MBR partition", TFileSystem::ExFat, TDiskLayout::Mbr, false},
      {"exFAT in a GPT partition", TFileSystem::ExFat, TDiskLayout::Gpt, false},
      {"FAT32 alone, first boot sector damaged", TFileSystem::Fat32, TDiskLayout::VolumeOnly, true},
      {"exFAT alone, first boot sector damaged", TFileSystem::ExFat, TDiskLayout::VolumeOnly, true},
      {"FAT32 in an MBR partition, first boot sector damaged", TFileSystem::Fat32, TDiskLayout::Mbr,
       true},
      {"exFAT in a GPT partition, first boot sector damaged", TFileSystem::ExFat, TDiskLayout::Gpt,
       true},
  };
  for (const TDiskCase& test : cases) {
    SCOPED_TRACE(test.Name);
    const auto [disk, format] = DiskOf(test, 16384);
    auto volume = VolumeOf(disk);
    const TVolumeLayout layout = ReadVolumeLayout(*volume, "E:\\");
    EXPECT_TRUE(layout.FromBootSector);
    EXPECT_EQ(layout.ClusterBytes, 16384);
    EXPECT_EQ(layout.DataStart, format.DataStart);
  }
}

// Photos that start on a grid of 16 KiB clusters from 0x2A00 on: at cluster numbers that
// share no larger power of two.
std::vector<int64_t> StartsOnTheGrid(int count) {
  std::vector<int64_t> starts;
  for (int at = 0; at < count; ++at) starts.push_back(0x2A00 + int64_t(3 + 5 * at) * 16384);
  return starts;
}

TEST(VolumeLayout, WithoutABootSectorIsLearntFromWhereThePhotosStart) {
  std::vector<int64_t> oneStray = StartsOnTheGrid(32);
  oneStray.push_back(0x2A00 + 7 * 512);  // a photo's copy inside another file, say
  const struct {
    const char* Name;
    std::vector<int64_t> Starts;
    bool Learnt;
  } cases[] = {
      {"photos on the grid", StartsOnTheGrid(20), true},
      {"one in thirty-three off it", oneStray, true},
      {"too few photos to tell", StartsOnTheGrid(int(kLeastStartsToLearn) - 1), false},
      {"photos on every sector",
       {512, 1024, 1536, 2048, 2560, 3072, 3584, 4096, 4608, 5120, 5632, 6144, 6656},
       false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Name);
    const auto learnt = LayoutFromPhotoStarts(test.Starts, 512);
    ASSERT_EQ(learnt.has_value(), test.Learnt);
    if (!learnt) continue;
    EXPECT_EQ(learnt->ClusterBytes, 16384);
    EXPECT_EQ(learnt->BoundaryAtOrBefore(0x2A00 + 16384 * 9), 0x2A00 + 16384 * 9);
  }

  // Read from the card: its boot sector gone, the photos' signatures still there.
  for (const bool enough : {true, false}) {
    SCOPED_TRACE(enough ? "a card of photos" : "a card of too few photos");
    fixtures::TMemoryVolume volume(8 << 20, 512);
    for (const int64_t start : StartsOnTheGrid(enough ? 20 : 3))
      volume.Place(start, fixtures::kSmallestJpeg);
    const TVolumeLayout layout = ReadVolumeLayout(volume, "E:\\");
    EXPECT_EQ(layout.FromBootSector, enough);
    EXPECT_EQ(layout.ClusterBytes, enough ? 16384 : 512);
    EXPECT_EQ(layout.BoundaryAtOrAfter(0x2A00 + 16384 + 512),
              enough ? 0x2A00 + 2 * 16384 : 0x2A00 + 16384 + 512);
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
