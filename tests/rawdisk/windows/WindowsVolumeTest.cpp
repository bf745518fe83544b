// The disk buffer over the Windows road to a drive root, against a scripted Windows.

#include <gtest/gtest.h>

#include "FakeWin32Api.h"
#include "rawdisk/DiskBuffer.h"
#include "rawdisk/windows/WindowsVolume.h"

namespace {

// 0x1400000 is 20,971,520 bytes, or 20 MiB.
constexpr uint32_t ScannerBufferSize = 0x1400000;

// A FAT card of 2,048 sectors whose file system counts 1,900 of them in its clusters: the
// rest are its reserved sectors and tables.
TFakeDrive Card() {
  TFakeDrive card{"E:\\", Win32::DriveRemovable};
  card.BytesPerSector = 512;
  card.SectorsPerCluster = 4;
  card.TotalClusters = 475;
  // 475 × 4 × 512 = 972,800 bytes = 1,900 sectors, which is fewer than the 2,048 sectors the card
  // holds.
  card.TotalBytes = 475 * 4 * 512;
  card.Bytes.resize(2048 * 512);
  // Byte i holds (i / 512 + i) mod 256, so sectors differ. Byte 0 of sector 0 is 0, while byte 0
  // of sector 1 is 513 mod 256 = 1, so a read from the wrong sector shows.
  for (size_t i = 0; i < card.Bytes.size(); ++i) card.Bytes[i] = static_cast<uint8_t>(i / 512 + i);
  return card;
}

struct TRoad {
  TFakeWin32Api Api;
  // Reader is declared after Api so that Api exists when Reader is built over it.
  TRawDiskAccess Reader{Api};

  std::unique_ptr<TVolumeAccess> Open(const std::string& root = "E:\\") {
    // Each call makes a new volume over the same Api and Reader.
    return std::make_unique<TWindowsVolume>(Api, Reader, root);
  }
};

TEST(WindowsVolume, ScansToTheLastSectorWhereTheVolumeTellsItsLength) {
  TRoad road;
  road.Api.Drives = {Card()};
  // Once the volume tells its length, the sector count is 2,048 rather than the file system's
  // 1,900.
  road.Api.Drives[0].Length = 2048 * 512;
  TDiskBuffer buffer("E:\\", ScannerBufferSize, road.Open());
  EXPECT_EQ(buffer.GetSectorCount(), 2048);
  TBuffData last;
  buffer.ReadBytes(512, last, 2047 * 512);
  const auto& bytes = road.Api.Drives[0].Bytes;
  EXPECT_EQ(last, TBuffData(bytes.end() - 512, bytes.end()));
  // No handle stays open, even while the buffer still lives.
  EXPECT_EQ(road.Api.OpenHandles(), 0);
}

TEST(WindowsVolume, FreeSpaceFigureStandsWhereTheLengthIsNotTold) {
  // On the NT family when the system does not answer the length query, and on the 9x
  // family, which has no volume device to ask.
  for (bool nineX : {false, true}) {
    TRoad road;
    road.Api.Drives = {Card()};
    if (nineX) road.Api.SetVersion(Win32::PlatformWindows, 4, 10, 0x040A08AE, " A ");
    TDiskBuffer buffer("E:\\", ScannerBufferSize, road.Open());
    EXPECT_EQ(buffer.GetSectorCount(), 1900) << nineX;
    TBuffData first;
    // Offset 512 reads sector 1 of the drive itself, so offsets count from the drive start and not
    // from the clusters.
    buffer.ReadBytes(512, first, 512);
    EXPECT_EQ(first, TBuffData(road.Api.Drives[0].Bytes.begin() + 512,
                               road.Api.Drives[0].Bytes.begin() + 1024));
  }
}

struct TUnreadable {
  const char* Name;
  std::string Root;
  uint32_t PlatformId;
  bool HasMedium;
  // When this is empty, the open succeeds; otherwise it is the error code the open of the volume
  // device returns.
  std::optional<uint32_t> OpenFails;
  std::string Message;
};

void PrintTo(const TUnreadable& c, std::ostream* out) {
  *out << c.Name;
}

const TUnreadable Unreadables[] = {
    {"no card in the reader",
     "E:\\",
     Win32::PlatformNT,
     false,
     {},
     "Cannot read drive E:\\: The device is not ready."},
    {"volume refused to a user without rights", "E:\\", Win32::PlatformNT, true,
     Win32::ErrorAccessDenied, "Cannot read drive E:\\: Access is denied."},
    {"Win32s",
     "E:\\",
     Win32::PlatformWin32s,
     true,
     {},
     "Cannot read drive E:\\: this version of Windows offers no raw reads of a drive"},
    {"a file rather than a drive",
     "E:\\card.img",
     Win32::PlatformNT,
     true,
     {},
     "Cannot read drive E:\\card.img: not a drive; name its root, such as E:\\"},
};

class WindowsVolumeUnreadable : public testing::TestWithParam<TUnreadable> {};

TEST_P(WindowsVolumeUnreadable, DiskBufferReportsTheReasonInWords) {
  const TUnreadable& c = GetParam();
  TRoad road;
  road.Api.SetVersion(c.PlatformId, 10, 0, 19045);
  road.Api.Drives = {Card()};
  road.Api.Drives[0].HasMedium = c.HasMedium;
  // In C++ this string is \\.\E:, the device name for the root E:\.
  if (c.OpenFails) road.Api.OpenFails["\\\\.\\E:"] = *c.OpenFails;
  try {
    // The disk buffer's constructor is expected to throw EDriveUnreadable, with a message naming
    // the root and the reason.
    TDiskBuffer buffer(c.Root, ScannerBufferSize, road.Open(c.Root));
    FAIL() << "the disk buffer was created";
  } catch (const EDriveUnreadable& error) {
    EXPECT_EQ(std::string(error.what()), c.Message);
  }
  // Every refusal comes before any ReadFile and leaves no handle open.
  EXPECT_EQ(road.Api.CallsOf("ReadFile"), 0);
  EXPECT_EQ(road.Api.OpenHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, WindowsVolumeUnreadable, testing::ValuesIn(Unreadables));

TEST(WindowsVolume, FailedReadSaysWhy) {
  TRoad road;
  road.Api.Drives = {Card()};
  auto volume = road.Open();
  TVolumeGeometry geometry;
  volume->GetVolumeGeometry("E:\\", geometry);
  road.Api.ReadFileFails = true;
  uint8_t destination[512];
  // The failed read returns false, and FailureReason then gives the system's text for it.
  EXPECT_FALSE(volume->ReadSectors(5, 1, 1, destination));
  EXPECT_EQ(volume->FailureReason(), "The device is not ready.");

  TRoad nineX;
  nineX.Api.SetVersion(Win32::PlatformWindows, 4, 0, 0x04000395);
  nineX.Api.Drives = {Card()};
  // The scripted DOS error 0x15 is reported in hex with an h suffix.
  nineX.Api.Int25Error = 0x15;
  auto dosVolume = nineX.Open();
  EXPECT_FALSE(dosVolume->ReadSectors(5, 1, 1, destination));
  EXPECT_EQ(dosVolume->FailureReason(), "DOS disk read error 15h");
}

}  // namespace
