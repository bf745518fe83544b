#pragma once
// A volume in memory for tests: a byte pattern with placed stretches over it, any size
// (bytes are made on demand), and a failing card on request: unreadable sectors and areas,
// or a card pulled out when a read first reaches a given sector; with a log of raw reads.

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "rawdisk/VolumeAccess.h"

namespace fixtures {

struct TRawRead {
  uint32_t Start;
  uint32_t Count;
};

class TMemoryVolume : public TVolumeAccess {
 public:
  // A volume of `totalBytes` whose unplaced bytes are `Background(position)`, 0 by default.
  TMemoryVolume(int64_t totalBytes, int32_t sectorSize)
      : TotalBytes(totalBytes), SectorSize(sectorSize) {}

  void Place(int64_t offset, const std::vector<uint8_t>& bytes) { Placed[offset] = bytes; }
  void MakeUnreadable(uint32_t sector) { MakeUnreadable(sector, int64_t{sector} + 1); }
  // Sectors [first, end) cannot be read.
  void MakeUnreadable(int64_t first, int64_t end) {
    for (int64_t sector = first; sector < end; ++sector)
      BadSectors.insert(static_cast<uint32_t>(sector));
  }
  // The card stops answering when a read first reaches `sector`: that read and every read
  // after it fail, wherever they are.
  void StopAnsweringFrom(int64_t sector) { StopSector = sector; }

  // Unplaced bytes; none means zeros.
  std::function<uint8_t(int64_t)> Background;
  std::vector<TRawRead> Reads;
  int64_t FailedReads = 0;
  std::string Reason = "Input/output error";

  void GetVolumeGeometry(const std::string& path, TVolumeGeometry& geometry) override {
    if (path.empty()) return;
    geometry = TVolumeGeometry{};
    geometry.BytesPerSector = SectorSize;
    geometry.TotalBytes = TotalBytes;
  }

  // A run that touches an unreadable sector fails and leaves junk in the destination, as a
  // real device may.
  bool ReadSectors(TDriveNumber, uint32_t start, uint32_t count, uint8_t* destination) override {
    Reads.push_back({start, count});
    if (SectorSize <= 0) return false;
    const int64_t begin = int64_t{start} * SectorSize;
    const int64_t length = int64_t{count} * SectorSize;
    if (StopSector >= 0 && int64_t{start} + count > StopSector) Pulled = true;
    if (Pulled || HasBadSector(start, count) || begin + length > TotalBytes) {
      std::memset(destination, 0xEE, static_cast<size_t>(length));
      ++FailedReads;
      return false;
    }
    if (Background) {
      for (int64_t i = 0; i < length; ++i) destination[i] = Background(begin + i);
    } else {
      std::memset(destination, 0, static_cast<size_t>(length));
    }
    OverlayPlaced(begin, length, destination);
    return true;
  }

  std::string FailureReason() const override { return Reason; }

  uint8_t ByteAt(int64_t position) const {
    auto stretch = Placed.upper_bound(position);
    if (stretch != Placed.begin()) {
      --stretch;
      const int64_t inside = position - stretch->first;
      if (inside < static_cast<int64_t>(stretch->second.size())) return stretch->second[inside];
    }
    return Background ? Background(position) : uint8_t{0};
  }

  std::vector<uint8_t> BytesAt(int64_t offset, int64_t count) const {
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) bytes[i] = ByteAt(offset + i);
    return bytes;
  }

 private:
  void OverlayPlaced(int64_t begin, int64_t length, uint8_t* destination) const {
    auto stretch = Placed.upper_bound(begin);
    if (stretch != Placed.begin()) --stretch;
    for (; stretch != Placed.end() && stretch->first < begin + length; ++stretch) {
      const int64_t from = std::max(begin, stretch->first);
      const int64_t to = std::min<int64_t>(
          begin + length, stretch->first + static_cast<int64_t>(stretch->second.size()));
      for (int64_t position = from; position < to; ++position) {
        destination[position - begin] = stretch->second[position - stretch->first];
      }
    }
  }

  bool HasBadSector(uint32_t start, uint32_t count) const {
    auto bad = BadSectors.lower_bound(start);
    return bad != BadSectors.end() && *bad < int64_t{start} + count;
  }

  int64_t TotalBytes;
  int32_t SectorSize;
  std::map<int64_t, std::vector<uint8_t>> Placed;
  std::set<uint32_t> BadSectors;
  int64_t StopSector = -1;
  bool Pulled = false;
};

}  // namespace fixtures
