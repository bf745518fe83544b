#pragma once
// Runs the scanner over a volume in memory or an image file, with recording hosts and a
// temporary folder of the test's own.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <vector>

#include "scanner/PlatformFiles.h"
#include "scanner/ScanHardDisk.h"
#include "support/MemoryVolume.h"
#include "support/RecordingHost.h"
#include "support/TestFolder.h"

namespace fixtures {

inline const std::vector<uint8_t> kSmallestJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xD9};

// A find as the tests compare it: where it lies and how long it is.
struct TFind {
  int64_t Offset;
  uint32_t Size;
  bool operator==(const TFind&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const TFind& find) {
  return out << "{" << find.Offset << ", " << find.Size << "}";
}

inline std::vector<TFind> FindsOf(const TRecoveredFiles& found) {
  std::vector<TFind> finds;
  for (const TRecoveredFile& file : found) finds.push_back({file.Offset, file.Size});
  return finds;
}

class ScanTest : public ::testing::Test {
 protected:
  std::string TempFolder() const { return Folder.string() + kPathSeparator; }

  TScanSettings Settings(std::unique_ptr<TVolumeAccess> volume = nullptr) const {
    TScanSettings settings;
    settings.Volume = std::move(volume);
    settings.TempFolder = TempFolder();
    settings.AnyJpegStart = AnyJpegStart;
    return settings;
  }

  // Scans `volume` and keeps the hosts' records in this fixture.
  TRecoveredFiles Scan(std::unique_ptr<TVolumeAccess> volume, const std::string& root = "E:\\") {
    TScanHardDisk scanner(root, Bar, List, Pump, Settings(std::move(volume)));
    TRecoveredFiles found;
    scanner.Scan(found);
    UnreadableSectors = scanner.GetUnreadableSectors();
    return found;
  }

  TRecoveredFiles ScanMemory(int64_t totalBytes, int32_t sectorSize,
                             const std::vector<std::pair<int64_t, std::vector<uint8_t>>>& placed) {
    auto volume = std::make_unique<TMemoryVolume>(totalBytes, sectorSize);
    for (const auto& [offset, bytes] : placed) volume->Place(offset, bytes);
    return Scan(std::move(volume));
  }

  TTestFolder Scratch{"scan-test"};
  const std::filesystem::path& Folder = Scratch.Path;
  TRecordingProgressBar Bar;
  TRecordingList List;
  TCountingPump Pump;
  int64_t UnreadableSectors = 0;
  bool AnyJpegStart = false;  // the scan setting that the next scans use
};

}  // namespace fixtures
