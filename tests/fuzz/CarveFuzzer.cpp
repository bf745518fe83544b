// libFuzzer target: any bytes as a volume of 512-byte sectors, scanned whole. Every find
// must lie on the volume (in pieces, for a photo put together), start at a sector with the
// signature, end with FF D9, and be stored byte for byte.

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "scanner/FileIO.h"
#include "scanner/ScanHardDisk.h"
#include "scanner/StoredForm.h"
#include "tests/support/QuietList.h"

namespace {

constexpr int32_t kSectorSize = 512;

class TBytesVolume : public TVolumeAccess {
 public:
  TBytesVolume(const uint8_t* data, size_t size) : Data(data), Size(size) {}
  void GetVolumeGeometry(const std::string& path, TVolumeGeometry& geometry) override {
    if (path.empty()) return;
    geometry = TVolumeGeometry{};
    geometry.BytesPerSector = kSectorSize;
    geometry.TotalBytes = static_cast<int64_t>(Size);
  }
  bool ReadSectors(TDriveNumber, uint32_t start, uint32_t count, uint8_t* destination) override {
    const size_t begin = size_t{start} * kSectorSize;
    const size_t length = size_t{count} * kSectorSize;
    if (begin + length > Size) return false;
    std::memcpy(destination, Data + begin, length);
    return true;
  }
  std::string FailureReason() const override { return {}; }

 private:
  const uint8_t* Data;
  size_t Size;
};

std::filesystem::path TempPath() {
  return std::filesystem::temp_directory_path() / ("diruruzuz-fuzz-" + std::to_string(::getpid()));
}

void RemoveTempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(TempPath(), ignored);
}

// The finds' temporary files of this run, in a folder removed when the run ends.
const std::string& TempFolder() {
  static const std::string folder = [] {
    std::filesystem::create_directories(TempPath());
    std::atexit(RemoveTempFolder);
    return TempPath().string() + "/";
  }();
  return folder;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TSilentProgressBar bar;
  TQuietList list;
  TNoMessagePump pump;
  TScanSettings settings;
  settings.Volume = std::make_unique<TBytesVolume>(data, size);
  settings.TempFolder = TempFolder();
  TScanHardDisk scanner("F:\\", bar, list, pump, std::move(settings));
  TRecoveredFiles found;
  scanner.Scan(found);
  const size_t volume = size / kSectorSize * kSectorSize;
  for (const TRecoveredFile& find : found) {
    Check(find.Offset % kSectorSize == 0 && find.Offset > 0 && find.Size >= 6);
    // A photo put together from pieces: each lies on the volume, the first at the find's
    // offset, and together they are the find.
    const std::vector<TPiece> pieces =
        find.Pieces.empty() ? std::vector<TPiece>{{find.Offset, find.Size}} : find.Pieces;
    Check(pieces.front().Offset == find.Offset);
    TBuffData photo;
    for (const TPiece& piece : pieces) {
      Check(piece.Offset >= 0 && piece.Length > 0 &&
            static_cast<size_t>(piece.Offset + piece.Length) <= volume);
      photo.insert(photo.end(), data + piece.Offset, data + piece.Offset + piece.Length);
    }
    Check(photo.size() == find.Size);
    // A find whose data breaks off ends where another photo begins, not at an end marker.
    const bool endsAtEndMarker = photo[find.Size - 2] == 0xFF && photo[find.Size - 1] == 0xD9;
    const bool brokenOff = find.Damage == TFindDamage::BrokenOff ||
                           find.Damage == TFindDamage::RestUnreadable;
    Check(photo[0] == 0xFF && photo[1] == 0xD8 && (endsAtEndMarker || brokenOff));
    TBuffData stored = ReadWholeFile(find.FileName);
    Check(find.Stored && stored.size() == find.Size);
    FlipTopBits(stored.data(), stored.size());
    Check(stored == photo);
  }
  return 0;
}
