#pragma once
// Where a volume's clusters lie: a file system stores a file in whole clusters, so the
// pieces of a photo written in several places begin and end on cluster boundaries. Learnt
// from the boot sector of FAT12/16/32 and exFAT, by reading its numbers only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class TVolumeAccess;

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

// The layout of the volume at `driveRoot` from its sector 0, read once on its own before
// the disk buffer takes the volume over (the buffer's windows start at sector 1, and a
// window moved to sector 0 would cost a whole window's read). Without a readable boot
// sector, every sector boundary counts as a cluster boundary, which covers every cluster
// size a card can have.
TVolumeLayout ReadVolumeLayout(TVolumeAccess& volume, const std::string& driveRoot);
