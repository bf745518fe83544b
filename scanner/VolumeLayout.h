#pragma once
// Where a volume's clusters lie: a file system stores a file in whole clusters, so the
// pieces of a photo written in several places begin and end on cluster boundaries. Learnt
// from the boot sector of FAT12/16/32 and exFAT, by reading its numbers only.

#include <cstddef>
#include <cstdint>
#include <optional>

class TDiskBuffer;

struct TVolumeLayout {
  int64_t ClusterBytes = 0;  // size of one cluster
  int64_t DataStart = 0;     // byte offset of the first cluster; the others follow on its grid
  bool FromBootSector = false;

  // The first cluster boundary at or after `offset`, and the last at or before it.
  int64_t BoundaryAtOrAfter(int64_t offset) const;
  int64_t BoundaryAtOrBefore(int64_t offset) const;
};

// The layout that a FAT12/16/32 or exFAT boot sector describes; none when the bytes are not
// such a boot sector or their numbers do not hold together.
std::optional<TVolumeLayout> LayoutFromBootSector(const uint8_t* sector, size_t size);

// The volume's layout from its sector 0; without a readable boot sector, every sector
// boundary counts as a cluster boundary, which covers every cluster size a card can have.
TVolumeLayout ReadVolumeLayout(TDiskBuffer& buffer);
