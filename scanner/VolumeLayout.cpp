#include "scanner/VolumeLayout.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "rawdisk/VolumeAccess.h"

namespace {

constexpr size_t kBootSectorBytes = 512;

uint16_t U16(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] | at[1] << 8);
}
uint32_t U32(const uint8_t* at) {
  return static_cast<uint32_t>(U16(at)) | static_cast<uint32_t>(U16(at + 2)) << 16;
}
uint64_t U64(const uint8_t* at) {
  return static_cast<uint64_t>(U32(at)) | static_cast<uint64_t>(U32(at + 4)) << 32;
}

bool IsPowerOfTwo(int64_t value) {
  return value > 0 && (value & (value - 1)) == 0;
}

// Cluster sizes that a file system can have: whole sectors, at most 32 MiB (exFAT's limit).
bool PlausibleCluster(int64_t sectorBytes, int64_t clusterBytes) {
  return IsPowerOfTwo(sectorBytes) && sectorBytes >= 512 && sectorBytes <= 4096 &&
         IsPowerOfTwo(clusterBytes) && clusterBytes >= sectorBytes &&
         clusterBytes <= (int64_t{32} << 20);
}

// exFAT: "EXFAT   " at byte 3; sizes as powers of two; the cluster heap's offset in sectors.
std::optional<TVolumeLayout> ExFatLayout(const uint8_t* sector) {
  const int sectorShift = sector[108];
  const int clusterShift = sector[109];
  if (sectorShift < 9 || sectorShift > 12 || clusterShift > 25 - sectorShift) return {};
  const int64_t sectorBytes = int64_t{1} << sectorShift;
  const int64_t clusterBytes = sectorBytes << clusterShift;
  const int64_t heapSectors = U32(sector + 88);
  const uint64_t volumeSectors = U64(sector + 72);
  if (heapSectors == 0 || static_cast<uint64_t>(heapSectors) >= volumeSectors) return {};
  return TVolumeLayout{clusterBytes, heapSectors * sectorBytes, true};
}

// FAT12/16/32: the BIOS parameter block; the data area follows the reserved sectors, the
// FATs and (FAT12/16) the root directory.
std::optional<TVolumeLayout> FatLayout(const uint8_t* sector) {
  const int64_t sectorBytes = U16(sector + 11);
  const int64_t sectorsPerCluster = sector[13];
  const int64_t reserved = U16(sector + 14);
  const int64_t fats = sector[16];
  const int64_t rootEntries = U16(sector + 17);
  const int64_t totalSectors = U16(sector + 19) != 0 ? U16(sector + 19) : U32(sector + 32);
  const int64_t fatSectors = U16(sector + 22) != 0 ? U16(sector + 22) : U32(sector + 36);
  if (!PlausibleCluster(sectorBytes, sectorBytes * sectorsPerCluster) || reserved == 0 ||
      fats == 0 || fats > 4 || fatSectors == 0) {
    return {};
  }
  const int64_t rootSectors = (rootEntries * 32 + sectorBytes - 1) / sectorBytes;
  const int64_t dataSector = reserved + fats * fatSectors + rootSectors;
  if (totalSectors <= dataSector) return {};
  return TVolumeLayout{sectorBytes * sectorsPerCluster, dataSector * sectorBytes, true};
}

int64_t FloorDiv(int64_t value, int64_t divisor) {
  const int64_t quotient = value / divisor;
  return quotient * divisor > value ? quotient - 1 : quotient;
}

}  // namespace

int64_t TVolumeLayout::BoundaryAtOrBefore(int64_t offset) const {
  return DataStart + FloorDiv(offset - DataStart, ClusterBytes) * ClusterBytes;
}

int64_t TVolumeLayout::BoundaryAtOrAfter(int64_t offset) const {
  const int64_t before = BoundaryAtOrBefore(offset);
  return before == offset ? offset : before + ClusterBytes;
}

std::optional<TVolumeLayout> LayoutFromBootSector(const uint8_t* sector, size_t size) {
  if (size < kBootSectorBytes || sector[510] != 0x55 || sector[511] != 0xAA) return {};
  // A jump instruction opens every FAT and exFAT boot sector.
  if (sector[0] != 0xEB && sector[0] != 0xE9) return {};
  if (std::memcmp(sector + 3, "EXFAT   ", 8) == 0) return ExFatLayout(sector);
  return FatLayout(sector);
}

TVolumeLayout ReadVolumeLayout(TVolumeAccess& volume, const std::string& driveRoot) {
  TVolumeGeometry geometry;
  volume.GetVolumeGeometry(driveRoot, geometry);
  const int32_t sectorBytes = geometry.BytesPerSector;
  if (sectorBytes < static_cast<int32_t>(kBootSectorBytes) || sectorBytes > 4096) {
    return TVolumeLayout{std::max(sectorBytes, 1), 0, false};
  }
  // The drive's number as the disk buffer gives it: 1 for A:.
  const char letter = driveRoot.empty() ? 0 : static_cast<char>(std::toupper(driveRoot[0]));
  std::vector<uint8_t> sector(static_cast<size_t>(sectorBytes));
  if (volume.ReadSectors(static_cast<TDriveNumber>(letter - 64), 0, 1, sector.data())) {
    if (const auto layout = LayoutFromBootSector(sector.data(), sector.size())) return *layout;
  }
  return TVolumeLayout{sectorBytes, 0, false};
}
