// The geometry of a scripted Windows volume, with and without GetDiskFreeSpaceExA.

#include <gtest/gtest.h>

#include "FakeWin32Api.h"
#include "rawdisk/windows/VolumeGeometry.h"

namespace {

// Cluster figures give 64 × 512 = 32,768 bytes per cluster and 250,000 × 32,768 = 8,192,000,000
// bytes, so the total only fits a 64-bit figure. The extended free figure is left unset while
// FreeClusters is 1000, so the tests can tell which query each free figure came from.
TFakeDrive Card() {
  TFakeDrive card{"E:\\", Win32::DriveRemovable};
  card.SectorsPerCluster = 64;
  card.BytesPerSector = 512;
  card.TotalClusters = 250000;
  card.FreeClusters = 1000;
  card.TotalBytes = 8'192'000'000;  // beyond 4 GiB
  return card;
}

TEST(VolumeGeometry, LetterRootAndLongerPathQueryTheSameRoot) {
  // A bare letter, a root and a longer path all reduce to the root "E:\", which is asked first of
  // the extended query and then of the classic one, in that order.
  for (const char* path : {"E", "E:\\", "E:\\DCIM\\100CANON"}) {
    // Each path gets a fresh API, so Calls holds only that path's queries.
    TFakeWin32Api api;
    api.Drives = {Card()};
    TVolumeGeometry geometry;
    GetVolumeGeometry(api, path, geometry);
    EXPECT_EQ(api.Calls,
              (std::vector<std::string>{"GetDiskFreeSpaceExA E:\\", "GetDiskFreeSpaceA E:\\"}))
        << path;
    EXPECT_EQ(geometry.BytesPerSector, 512) << path;
  }
}

TEST(VolumeGeometry, ExtendedQueryGivesTheWholeSizeBeyond4GiB) {
  TFakeWin32Api api;
  api.Drives = {Card()};
  TVolumeGeometry geometry;
  GetVolumeGeometry(api, "E:\\", geometry);
  EXPECT_EQ(geometry.TotalBytes, 8'192'000'000);
  // Free bytes come from the extended answer, not from 1000 × 32,768.
  EXPECT_EQ(geometry.FreeBytes, 0);
  EXPECT_EQ(geometry.BytesPerCluster, 32768);
  EXPECT_EQ(geometry.SectorsPerCluster, 64);
  EXPECT_EQ(geometry.TotalClusters, 250000);
  EXPECT_EQ(geometry.FreeClusters, 1000);
}

TEST(VolumeGeometry, WithoutExtendedQueryTotalsAre32BitProducts) {
  TFakeWin32Api api;
  api.HasDiskFreeSpaceEx = false;
  TFakeDrive card = Card();
  api.Drives = {card};
  TVolumeGeometry geometry;
  GetVolumeGeometry(api, "E:\\", geometry);
  EXPECT_EQ(api.CallsOf("GetDiskFreeSpaceExA"), 0);
  // Without the extended query the total is cut to 32 bits: 8,192,000,000 − 4,294,967,296 =
  // 3,897,032,704.
  EXPECT_EQ(geometry.TotalBytes, static_cast<int64_t>(uint32_t(32768u * 250000u)));
  EXPECT_EQ(geometry.FreeBytes, 32768 * 1000);

  // 65,536 clusters of 65,536 bytes: the 32-bit product is 0.
  api.Drives[0].SectorsPerCluster = 128;
  // 128 × 512 = 65,536 bytes per cluster, times 65,536 clusters is exactly 2^32, which wraps to 0.
  api.Drives[0].TotalClusters = 65536;
  GetVolumeGeometry(api, "E:\\", geometry);
  EXPECT_EQ(geometry.BytesPerCluster, 65536);
  EXPECT_EQ(geometry.TotalBytes, 0);
}

TEST(VolumeGeometry, DriveWithoutMediumGivesZerosAndEmptyPathLeavesTheRecord) {
  TFakeWin32Api api;
  TFakeDrive empty = Card();
  empty.HasMedium = false;
  api.Drives = {empty};
  TVolumeGeometry geometry;
  // These preset values show whether a call wrote to the record.
  geometry.BytesPerSector = 4096;
  geometry.TotalBytes = 99;
  GetVolumeGeometry(api, "", geometry);
  EXPECT_EQ(geometry.BytesPerSector, 4096);
  EXPECT_TRUE(api.Calls.empty());

  // With no medium, every figure is zeroed rather than kept from before.
  GetVolumeGeometry(api, "E:\\", geometry);
  EXPECT_EQ(geometry.BytesPerSector, 0);
  EXPECT_EQ(geometry.TotalBytes, 0);
  EXPECT_EQ(geometry.BytesPerCluster, 0);
}

}  // namespace
