#pragma once
// Where a volume's clusters lie: a file system stores a file in whole clusters, so the
// pieces of a photo written in several places begin and end on cluster boundaries. Learnt
// from the boot sector of FAT12/16/32 and exFAT, by reading its numbers only: at sector 0, or
// in the partition that an MBR or GPT at sector 0 names, or from the boot sector's backup
// when the first is damaged; without any, from where the card's photos start.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TVolumeAccess;

struct TVolumeLayout {
  int64_t ClusterBytes = 0;  // size of one cluster
  int64_t DataStart = 0;     // byte offset of the first cluster; the others follow on its grid
  // A grid of the volume's own clusters: read from a boot sector (or its backup), or learnt
  // from the photos' starts; false for the sector grid.
  bool FromBootSector = false;

  // The first cluster boundary at or after `offset`, and the last at or before it.
  int64_t BoundaryAtOrAfter(int64_t offset) const;
  int64_t BoundaryAtOrBefore(int64_t offset) const;
};

// The layout that a FAT12/16/32 or exFAT boot sector describes; none when the bytes are not
// such a boot sector or their numbers do not hold together.
std::optional<TVolumeLayout> LayoutFromBootSector(const uint8_t* sector, size_t size);

// The grid that the photos starting at `starts` (byte offsets of sector starts, in any
// order) share: the greatest power of two, above the sector size, on which all of them but
// one in sixteen lie at the same phase. None for fewer than kLeastStartsToLearn starts, or
// when they share no grid coarser than the sectors. A file system starts each file on a
// cluster boundary, so the photos of a card whose boot sector is lost still show its grid.
inline constexpr size_t kLeastStartsToLearn = 12;
std::optional<TVolumeLayout> LayoutFromPhotoStarts(const std::vector<int64_t>& starts,
                                                   int64_t sectorBytes);

// The layout of the volume at `driveRoot`, read on its own before the disk buffer takes
// the volume over (the buffer's windows start at sector 1, and a window moved to sector 0
// would cost a whole window's read). Offsets are the volume's as given: a whole disk's when
// its partition table was followed. In this order: the boot sector at sector 0, its backup
// (FAT32: sector 6; exFAT: sector 12), the boot sector (or its backup) of each partition
// the MBR or GPT at sector 0 names, and the grid of the photos that start in the first
// kLearningBytes (a read of its own, only for a card with no boot sector found, which
// stops at the first read that fails). Without
// any of these, every sector boundary counts as a cluster boundary, which covers every
// cluster size a card can have.
// Small beside a card's read, since these sectors are read again by the scan: 0.3 s at
// 50 MB/s; enough for the starts of a card of photos under a megabyte or so.
inline constexpr int64_t kLearningBytes = 16 << 20;
TVolumeLayout ReadVolumeLayout(TVolumeAccess& volume, const std::string& driveRoot);
