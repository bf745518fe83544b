#pragma once
// The two volume access operations that the disk buffer stands on, and their types.

#include <cstdint>
#include <string>
#include <vector>

// A length-carrying array of bytes; a read of the disk buffer hands out a new one.
using TBuffData = std::vector<uint8_t>;

// 1-based drive number: 1 is A:, 2 is B:, 3 is C:.
using TDriveNumber = uint8_t;

// A volume's geometry as the platform reports it. A field the platform did not supply
// holds 0, so a volume that cannot be queried has a BytesPerSector and TotalBytes of 0.
struct TVolumeGeometry {
  int32_t BytesPerCluster = 0;
  int32_t BytesPerSector = 0;
  int32_t SectorsPerCluster = 0;
  int64_t TotalClusters = 0;
  int64_t FreeClusters = 0;
  int64_t TotalBytes = 0;
  int64_t FreeBytes = 0;
};

// Geometry query and sector read of one volume. Neither operation raises: a failure is a
// false result or zeros, and FailureReason() says in words why the last one failed.
class TVolumeAccess {
 public:
  virtual ~TVolumeAccess() = default;

  // Fills `geometry` for the volume whose root (or any path on it) is `path`. An empty
  // path leaves the record as it was.
  virtual void GetVolumeGeometry(const std::string& path, TVolumeGeometry& geometry) = 0;

  // Copies `count` whole sectors from sector `start` on into `destination`, which holds at
  // least count * BytesPerSector bytes. True only when the whole run was read.
  virtual bool ReadSectors(TDriveNumber drive, uint32_t start, uint32_t count,
                           uint8_t* destination) = 0;

  // Why the last failed operation failed ("Permission denied"); empty when none failed.
  virtual std::string FailureReason() const = 0;
};
