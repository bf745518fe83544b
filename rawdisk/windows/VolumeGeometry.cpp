/*
 * Reduces the path to its drive root, asks the free-space queries for that root and fills a zeroed
 * TVolumeGeometry that replaces the caller's only at the end. The 64-bit query is asked only when
 * kernel32.dll exports it. The cluster-based query is asked every time and supplies the sector and
 * cluster figures either way.
 */
#include "rawdisk/windows/VolumeGeometry.h"

namespace {

constexpr size_t DriveRootLength = 3;

std::string DriveRoot(const std::string& path) {
  // A bare letter gets ":\" appended, so "E" becomes "E:\"; anything longer keeps its first three
  // characters, so "E:\photos\a.jpg" gives "E:\" and a two-character "E:" stays "E:".
  if (path.size() == 1) return path + ":\\";
  return path.substr(0, DriveRootLength);
}

// Windows 95 before OSR2 has no GetDiskFreeSpaceExA; it is looked up rather than linked.
bool HasExtendedQuery(TWin32Api& api) {
  const Win32::HANDLE_ kernel = api.GetModuleHandleA("kernel32.dll");
  return kernel != 0 && api.GetProcAddress(kernel, "GetDiskFreeSpaceExA") != 0;
}

}  // namespace

void GetVolumeGeometry(TWin32Api& api, const std::string& path, TVolumeGeometry& geometry) {
  if (path.empty()) return;
  const std::string root = DriveRoot(path);
  TVolumeGeometry result;
  // Checked once here, so both the call below and the choice of TotalBytes further down follow the
  // same answer.
  const bool extended = HasExtendedQuery(api);
  uint64_t available = 0, totalBytes = 0, totalFree = 0;
  if (extended) api.GetDiskFreeSpaceExA(root.c_str(), &available, &totalBytes, &totalFree);

  uint32_t sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
  api.GetDiskFreeSpaceA(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters,
                        &totalClusters);
  // For example, 8 sectors of 512 bytes give 4096 bytes per cluster.
  const uint32_t bytesPerCluster = sectorsPerCluster * bytesPerSector;
  result.BytesPerCluster = static_cast<int32_t>(bytesPerCluster);
  result.BytesPerSector = static_cast<int32_t>(bytesPerSector);
  result.SectorsPerCluster = static_cast<int32_t>(sectorsPerCluster);
  result.TotalClusters = totalClusters;
  result.FreeClusters = freeClusters;
  if (extended) {
    result.TotalBytes = static_cast<int64_t>(totalBytes);
  } else {
    // The system's own 32-bit figures: only the low 32 bits of the products survive.
    result.TotalBytes = static_cast<uint32_t>(bytesPerCluster * totalClusters);
    result.FreeBytes = static_cast<uint32_t>(bytesPerCluster * freeClusters);
  }
  geometry = result;
}
