#include "scanner/VolumeLayout.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <vector>

#include "rawdisk/VolumeAccess.h"
#include "scanner/JpegRules.h"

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

constexpr int64_t kLargestCluster = int64_t{32} << 20;
constexpr int64_t kFat32BackupSector = 6;
constexpr int64_t kExFatBackupSector = 12;

bool IsExFat(const uint8_t* sector) {
  return std::memcmp(sector + 3, "EXFAT   ", 8) == 0;
}

// Reads whole sectors of the volume, none past its end (when the end is known).
struct TSectorReader {
  TVolumeAccess& Volume;
  TDriveNumber Drive;
  int64_t SectorBytes;
  int64_t TotalSectors;  // 0: not known

  // Empty when the sectors lie outside the volume or cannot be read.
  std::vector<uint8_t> Read(int64_t first, int64_t count) const {
    if (first < 0 || count <= 0 || first + count > UINT32_MAX ||
        (TotalSectors > 0 && first + count > TotalSectors)) {
      return {};
    }
    std::vector<uint8_t> sectors(static_cast<size_t>(count * SectorBytes));
    if (!Volume.ReadSectors(Drive, static_cast<uint32_t>(first), static_cast<uint32_t>(count),
                            sectors.data())) {
      return {};
    }
    return sectors;
  }
};

// The layout of the volume whose boot sector is `firstSector`, from that sector or else its
// backup, with its offsets counted from the start of what is read.
std::optional<TVolumeLayout> VolumeAt(const TSectorReader& read, int64_t firstSector) {
  for (const int64_t copy : {int64_t{0}, kFat32BackupSector, kExFatBackupSector}) {
    const std::vector<uint8_t> sector = read.Read(firstSector + copy, 1);
    if (sector.empty()) continue;
    std::optional<TVolumeLayout> layout = LayoutFromBootSector(sector.data(), sector.size());
    // A backup counts only where its own file system keeps it.
    if (!layout || (copy != 0 && IsExFat(sector.data()) != (copy == kExFatBackupSector))) continue;
    layout->DataStart += firstSector * read.SectorBytes;
    return layout;
  }
  return {};
}

// The first sectors of the partitions a GPT names, in its order.
std::vector<int64_t> GptPartitionStarts(const TSectorReader& read) {
  constexpr uint32_t kMostEntries = 128;
  const std::vector<uint8_t> header = read.Read(1, 1);
  if (header.size() < 92 || std::memcmp(header.data(), "EFI PART", 8) != 0) return {};
  const int64_t entriesAt = static_cast<int64_t>(U64(&header[72]));
  const uint32_t count = std::min(U32(&header[80]), kMostEntries);
  const uint32_t entryBytes = U32(&header[84]);
  if (entryBytes < 128 || entryBytes > 1024 || entryBytes % 8 != 0 || count == 0) return {};
  const int64_t sectors = (int64_t{count} * entryBytes + read.SectorBytes - 1) / read.SectorBytes;
  const std::vector<uint8_t> entries = read.Read(entriesAt, sectors);
  std::vector<int64_t> starts;
  for (size_t at = 0; at + entryBytes <= entries.size() && starts.size() < count;
       at += entryBytes) {
    const uint8_t* entry = &entries[at];
    if (std::all_of(entry, entry + 16, [](uint8_t byte) { return byte == 0; })) continue;
    starts.push_back(static_cast<int64_t>(U64(entry + 32)));
  }
  return starts;
}

// The first sectors of the partitions that the table at sector 0 names: an MBR's four
// entries, or a GPT's behind its protective MBR.
std::vector<int64_t> PartitionStarts(const TSectorReader& read) {
  const std::vector<uint8_t> mbr = read.Read(0, 1);
  if (mbr.size() < kBootSectorBytes || mbr[510] != 0x55 || mbr[511] != 0xAA) return {};
  std::vector<int64_t> starts;
  for (size_t entry = 446; entry < 510; entry += 16) {
    const uint8_t status = mbr[entry];
    const uint8_t type = mbr[entry + 4];
    if (type == 0xEE) return GptPartitionStarts(read);
    const int64_t first = U32(&mbr[entry + 8]);
    if ((status == 0 || status == 0x80) && type != 0 && first > 0) starts.push_back(first);
  }
  return starts;
}

// The offsets of the sectors that start a photo in the first kLearningBytes, or the first
// kEnoughStarts of them. A read that fails ends the search: a failing card is read once,
// by the scan, with the care it needs.
std::vector<int64_t> PhotoStartsNearTheStart(const TSectorReader& read) {
  constexpr size_t kEnoughStarts = 64;
  constexpr int64_t kChunkBytes = 1 << 20;
  const int64_t chunkSectors = kChunkBytes / read.SectorBytes;
  const int64_t lastSector = read.TotalSectors > 0
                                 ? std::min(read.TotalSectors, kLearningBytes / read.SectorBytes)
                                 : kLearningBytes / read.SectorBytes;
  std::vector<int64_t> starts;
  for (int64_t first = 0; first < lastSector && starts.size() < kEnoughStarts;
       first += chunkSectors) {
    const std::vector<uint8_t> chunk = read.Read(first, std::min(chunkSectors, lastSector - first));
    if (chunk.empty()) break;
    for (size_t at = 0; at < chunk.size(); at += static_cast<size_t>(read.SectorBytes)) {
      if (IsPhotoSignature(&chunk[at]))
        starts.push_back(first * read.SectorBytes + static_cast<int64_t>(at));
    }
  }
  return starts;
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

std::optional<TVolumeLayout> LayoutFromPhotoStarts(const std::vector<int64_t>& starts,
                                                   int64_t sectorBytes) {
  if (starts.size() < kLeastStartsToLearn || !IsPowerOfTwo(sectorBytes)) return {};
  const size_t offGridAllowed = starts.size() / 16;
  TVolumeLayout grid{sectorBytes, 0, true};
  for (int64_t wider = sectorBytes * 2; wider <= kLargestCluster; wider *= 2) {
    std::map<int64_t, size_t> phases;
    for (const int64_t start : starts) ++phases[start % wider];
    const auto most =
        std::max_element(phases.begin(), phases.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    if (starts.size() - most->second > offGridAllowed) break;
    grid = TVolumeLayout{wider, most->first, true};
  }
  if (grid.ClusterBytes == sectorBytes) return {};
  return grid;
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
  const TSectorReader read{volume, static_cast<TDriveNumber>(letter - 64), sectorBytes,
                           geometry.TotalBytes / sectorBytes};
  if (const auto layout = VolumeAt(read, 0)) return *layout;
  for (const int64_t partition : PartitionStarts(read)) {
    if (const auto layout = VolumeAt(read, partition)) return *layout;
  }
  if (const auto learnt = LayoutFromPhotoStarts(PhotoStartsNearTheStart(read), sectorBytes)) {
    return *learnt;
  }
  return TVolumeLayout{sectorBytes, 0, false};
}
