// The raw volume reader of Windows, on both roads, against a scripted Windows.

#include <gtest/gtest.h>

#include <cstring>

#include "FakeWin32Api.h"
#include "rawdisk/windows/RawDiskAccess.h"

namespace {

// ReadSectors counts drives from A: as 1, so E: is 5; the 9x table checks that this stays 5 for
// function 7305h and becomes 4 for INT 25h.
constexpr TDriveNumber DriveE = 5;

// Bytes that differ from sector to sector, so a run from the wrong place shows.
std::vector<uint8_t> VolumeBytes(uint64_t sectors, uint32_t sectorSize) {
  std::vector<uint8_t> bytes(sectors * sectorSize);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>((i / sectorSize) * 131 + i % 251);
  return bytes;
}

TFakeDrive Card(uint64_t sectors, uint32_t sectorSize = 512) {
  TFakeDrive card{"E:\\", Win32::DriveRemovable};
  card.BytesPerSector = sectorSize;
  card.Bytes = VolumeBytes(sectors, sectorSize);
  return card;
}

// Cuts the expected run out of the drive's bytes: start 2 and count 3 at 2048 bytes give bytes
// 4096 to 10239. The run must lie within Bytes.
std::vector<uint8_t> Sectors(const TFakeDrive& drive, uint64_t start, uint64_t count) {
  const auto from = drive.Bytes.begin() + static_cast<ptrdiff_t>(start * drive.BytesPerSector);
  return std::vector<uint8_t>(from, from + static_cast<ptrdiff_t>(count * drive.BytesPerSector));
}

// --- The NT road ---

TEST(RawDiskAccessNT, DriveFiveReadsVolumeEWithTheSectorSizeOfItsRoot) {
  // No version is set, so the fake reports Windows 10 and the reader reads through the device
  // \\.\E:.
  TFakeWin32Api api;
  api.Drives = {{"C:\\", Win32::DriveFixed}, Card(16, 2048)};
  TRawDiskAccess reader(api);
  std::vector<uint8_t> destination(3 * 2048);
  ASSERT_TRUE(reader.ReadSectors(DriveE, 2, 3, destination.data()));
  EXPECT_EQ(destination, Sectors(api.Drives[1], 2, 3));
  // The sector size comes from the root's free-space queries before the device is opened. The open
  // asks for GENERIC_READ, shared reading and writing, OPEN_EXISTING and a normal file. The seek
  // offset is logged in hex (2 x 2048 = 1000h) and the read count in decimal (3 x 2048 = 6144).
  EXPECT_EQ(api.Calls,
            (std::vector<std::string>{"GetDiskFreeSpaceExA E:\\", "GetDiskFreeSpaceA E:\\",
                                      "CreateFileA \\\\.\\E: 80000000 3 3 80",
                                      "SetFilePointer 1000 0 0", "ReadFile 6144", "CloseHandle"}));
  // The device handle is closed after the read, not kept.
  EXPECT_EQ(api.OpenHandles(), 0);
}

// One row of the NT table: the run asked for, the seek and the read the log must hold once each,
// and the result ReadSectors must give.
struct TNtRun {
  const char* Name;
  uint32_t Start, Count;
  const char* Seek;  // the SetFilePointer call: low half, high half, method
  const char* Read;
  bool Result;
};

void PrintTo(const TNtRun& run, std::ostream* out) {
  *out << run.Name;
}

// A device of 2 TiB whose bytes are not all kept: the fake reports reads as done.
const TNtRun NtRuns[] = {
    {"sector 1 from byte 512", 1, 1, "SetFilePointer 200 0 0", "ReadFile 512", true},
    {"last addressable sector beyond 4 GiB", 0xFFFFFFFF, 1, "SetFilePointer FFFFFE00 1FF 0",
     "ReadFile 512", true},
    {"count of 0 reads nothing and succeeds", 7, 0, "SetFilePointer E00 0 0", "ReadFile 0", true},
    {"2 GiB in one read is never whole", 0, 0x400000, "SetFilePointer 0 0 0", "ReadFile 2147483648",
     false},
    {"4 GiB wraps to a read of 0 bytes", 0, 0x800000, "SetFilePointer 0 0 0", "ReadFile 0", false},
};

class RawDiskAccessNTRun : public testing::TestWithParam<TNtRun> {};

// Sector FFFFFFFFh starts at byte 1FF_FFFFFE00h, so the seek must carry the high half 1FFh.
// 400000h sectors ask for 2^31 bytes, a count that is negative as a signed 32-bit number, and
// 800000h sectors ask for 2^32 bytes, which wraps to 0. Both must fail, although a count of 0
// asked for succeeds.
TEST_P(RawDiskAccessNTRun, SeeksIn64BitsAndJudgesTheCountReadAsSigned) {
  const TNtRun& run = GetParam();
  TFakeWin32Api api;
  TFakeDrive card = Card(4);
  // 2^32 sectors of 512 bytes make every 32-bit sector number addressable; only four sectors are
  // kept, so reads beyond them are reported done without touching the destination.
  card.DeviceSize = uint64_t{0xFFFFFFFF + 1ull} * 512;
  api.Drives = {card};
  TRawDiskAccess reader(api);
  std::vector<uint8_t> destination(4 * 512);
  EXPECT_EQ(reader.ReadSectors(DriveE, run.Start, run.Count, destination.data()), run.Result);
  EXPECT_EQ(api.CallsOf(run.Seek), 1);
  EXPECT_EQ(api.CallsOf(run.Read), 1);
  EXPECT_EQ(api.OpenHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, RawDiskAccessNTRun, testing::ValuesIn(NtRuns));

// The root's query reports a sector size of 0, and the reader must give up before opening the
// device.
TEST(RawDiskAccessNT, SectorSizeOfZeroFailsWithoutOpening) {
  TFakeWin32Api api;
  TFakeDrive card = Card(4);
  card.BytesPerSector = 0;
  api.Drives = {card};
  TRawDiskAccess reader(api);
  uint8_t destination[512];
  EXPECT_FALSE(reader.ReadSectors(DriveE, 0, 1, destination));
  EXPECT_EQ(api.CallsOf("CreateFileA"), 0);
}

// On the NT road a failed open or read ends the call: the reader never turns to VWIN32, closes
// what it opened and keeps the system's code, which the fake's failing ReadFile sets to not-ready.
TEST(RawDiskAccessNT, FailedOpenOrReadIsFinalWithoutVwin32) {
  for (bool openFails : {true, false}) {
    TFakeWin32Api api;
    api.Drives = {Card(4)};
    if (openFails)
      api.OpenFails["\\\\.\\E:"] = Win32::ErrorAccessDenied;
    else
      api.ReadFileFails = true;
    TRawDiskAccess reader(api);
    uint8_t destination[512];
    EXPECT_FALSE(reader.ReadSectors(DriveE, 0, 1, destination));
    EXPECT_EQ(api.CallsOf("CreateFileA \\\\.\\VWIN32"), 0);
    EXPECT_TRUE(api.DosCalls.empty());
    EXPECT_EQ(api.OpenHandles(), 0);
    EXPECT_EQ(reader.LastSystemError, openFails ? Win32::ErrorAccessDenied : Win32::ErrorNotReady);
  }
}

// Under Win32s neither road is taken: no file, read or device call is made.
TEST(RawDiskAccess, Win32sReadsNothing) {
  TFakeWin32Api api;
  api.SetVersion(Win32::PlatformWin32s, 3, 10, 0);
  api.Drives = {Card(4)};
  TRawDiskAccess reader(api);
  uint8_t destination[512];
  EXPECT_FALSE(reader.ReadSectors(DriveE, 0, 1, destination));
  EXPECT_EQ(api.CallsOf("CreateFileA"), 0);
  EXPECT_EQ(api.CallsOf("ReadFile"), 0);
  EXPECT_EQ(api.CallsOf("DeviceIoControl"), 0);
}

// --- The 9x road ---

struct T9xCase {
  // One Windows 4.x release: its minor version, build and CSD text as GetVersionExA reports them,
  // whether DOS refuses function 7305h, and the device calls the read must make.
  const char* Name;
  uint32_t Minor, Build;
  const char* Csd;
  bool Lacks7305;
  std::vector<uint32_t> ControlCodes;  // the VWIN32 calls, in order
};

void PrintTo(const T9xCase& c, std::ostream* out) {
  *out << c.Name;
}

constexpr uint32_t Int25 = Win32::Vwin32DiocDosInt25;
constexpr uint32_t DriveInfo = Win32::Vwin32DiocDosDriveInfo;

// The first Windows 95 and its first service pack read through INT 25h alone; later releases use
// function 7305h, and when DOS answers it with a carry the read is made again through INT 25h.
const T9xCase NineXCases[] = {
    {"Windows 95 Original", 0, 0x04000395, "", false, {Int25}},
    {"Windows 95 with Service Pack 1", 0, 0x0400039E, " B", false, {Int25}},
    {"Windows 95 OSR2", 0, 0x040003B6, " C", false, {DriveInfo}},
    {"Windows 98", 10, 0x040A07CE, " ", false, {DriveInfo}},
    {"Windows 98 without function 7305h", 10, 0x040A07CE, " ", true, {DriveInfo, Int25}},
    {"Windows 98 Second Edition", 10, 0x040A08AE, " A ", false, {DriveInfo}},
    {"Windows ME", 90, 0x045A0BB8, "", false, {DriveInfo}},
};

class RawDiskAccess9x : public testing::TestWithParam<T9xCase> {};

TEST_P(RawDiskAccess9x, IssuesTheDosReadsOfItsVersion) {
  const T9xCase& c = GetParam();
  TFakeWin32Api api;
  api.SetVersion(Win32::PlatformWindows, 4, c.Minor, c.Build, c.Csd);
  api.Lacks7305 = c.Lacks7305;
  api.Drives = {Card(16)};
  TRawDiskAccess reader(api);
  std::vector<uint8_t> destination(3 * 512);
  ASSERT_TRUE(reader.ReadSectors(DriveE, 5, 3, destination.data()));
  EXPECT_EQ(destination, Sectors(api.Drives[0], 5, 3));
  EXPECT_EQ(reader.LastDiskError, DiskError::None);
  // VWIN32 is opened once with no access, no sharing, no disposition and
  // FILE_FLAG_DELETE_ON_CLOSE, and ReadFile is never used on this road.
  EXPECT_EQ(api.CallsOf("CreateFileA \\\\.\\VWIN32 0 0 0 4000000"), 1);
  EXPECT_EQ(api.CallsOf("ReadFile"), 0);

  ASSERT_EQ(api.DosCalls.size(), c.ControlCodes.size());
  for (size_t i = 0; i < c.ControlCodes.size(); ++i) {
    const TDosCall& call = api.DosCalls[i];
    EXPECT_EQ(call.ControlCode, c.ControlCodes[i]);
    EXPECT_EQ(call.Packet.dwStartSector, 5u);
    EXPECT_EQ(call.Packet.wSectors, 3u);
    // CX set to FFFFh makes DOS take the start and count from the packet, and the flags go in
    // clear so that a carry can only come from DOS.
    EXPECT_EQ(call.Registers.reg_ECX, 0xFFFFFFFFu);
    EXPECT_EQ(call.Registers.reg_Flags, 0u);
    if (call.ControlCode == DriveInfo) {
      EXPECT_EQ(call.Registers.reg_EAX, 0x7305u);
      EXPECT_EQ(call.Registers.reg_EDX, 5u);  // 1-based: E: is 5
      EXPECT_EQ(call.Registers.reg_ESI, 0u);  // read
    } else {
      EXPECT_EQ(call.Registers.reg_EAX, 4u);  // 0-based: E: is 4
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, RawDiskAccess9x, testing::ValuesIn(NineXCases));

class RawDiskAccess9xFailures : public testing::Test {
 protected:
  // A first Windows 95 build, so every read in these tests goes through INT 25h.
  RawDiskAccess9xFailures() {
    api.SetVersion(Win32::PlatformWindows, 4, 0, 0x04000395);  // INT 25h only
    api.Drives = {Card(16)};
  }
  bool ReadOne() { return reader.ReadSectors(DriveE, 1, 1, destination); }

  // api is declared before reader, so it is built first and reader binds to a finished fake.
  TFakeWin32Api api;
  TRawDiskAccess reader{api};
  uint8_t destination[512] = {};
};

// A failed VWIN32 open leaves the handle invalid, so the next read tries the open again.
TEST_F(RawDiskAccess9xFailures, FailedVwin32OpenIsRecordedAndTriedAgain) {
  api.OpenFails["\\\\.\\VWIN32"] = Win32::ErrorFileNotFound;
  EXPECT_FALSE(ReadOne());
  EXPECT_EQ(reader.LastDiskError, DiskError::Vwin32OpenFailed);
  EXPECT_EQ(reader.VWin32Handle, Win32::InvalidHandleValue);

  api.OpenFails.clear();
  EXPECT_TRUE(ReadOne());
  EXPECT_TRUE(ReadOne());
  EXPECT_EQ(reader.LastDiskError, DiskError::None);
  // Two failed tries... one open that stays open for the reads after it.
  EXPECT_EQ(api.CallsOf("CreateFileA \\\\.\\VWIN32"), 2);
  // The reader keeps the VWIN32 handle open between reads, so one handle is still open at the end.
  EXPECT_EQ(api.OpenHandles(), 1);
}

TEST_F(RawDiskAccess9xFailures, Int25CarryRecordsTheDosError) {
  api.Int25Error = 0x15;  // drive not ready
  EXPECT_FALSE(ReadOne());
  // The recorded error is the DOS code with 10000h on top, so 15h becomes 10015h.
  EXPECT_EQ(reader.LastDiskError, 0x10015u);
}

TEST_F(RawDiskAccess9xFailures, FailedDeviceCallIsRecorded) {
  api.DeviceIoControlFails = true;
  EXPECT_FALSE(ReadOne());
  EXPECT_EQ(reader.LastDiskError, DiskError::DeviceIoControlFailed);
}

// The packet must carry a 32-bit address of the destination; without one the read fails before any
// device call.
TEST_F(RawDiskAccess9xFailures, DestinationBeyond32BitsFailsWithoutADeviceCall) {
  api.AddressesBeyond4GiB = true;
  EXPECT_FALSE(ReadOne());
  EXPECT_EQ(reader.LastDiskError, DiskError::AddressBeyond32Bits);
  EXPECT_EQ(api.CallsOf("DeviceIoControl"), 0);
}

// With the default Windows 10 version, VWin32Call refuses at once and never opens the device.
TEST(RawDiskAccess, Vwin32IsNotOpenedOutsideThe9xFamily) {
  TFakeWin32Api api;
  TRawDiskAccess reader(api);
  DIOC_REGISTERS registers{};
  EXPECT_FALSE(reader.VWin32Call(Int25, registers));
  EXPECT_EQ(reader.LastDiskError, DiskError::NotOn9x);
  EXPECT_EQ(api.CallsOf("CreateFileA"), 0);
}

// 81920 sectors do not fit the packet's 16-bit count, so the read is split into 65535 sectors from
// sector 1 and 16385 from sector 65536; the card holds 81921 sectors, so the run ends on its last
// one.
TEST(RawDiskAccess9x, RunBeyond65535SectorsIsServedWholeInPieces) {
  TFakeWin32Api api;
  api.SetVersion(Win32::PlatformWindows, 4, 10, 0x040A08AE, " A ");
  api.Drives = {Card(81921)};
  TRawDiskAccess reader(api);
  std::vector<uint8_t> destination(81920 * 512);
  ASSERT_TRUE(reader.ReadSectors(DriveE, 1, 81920, destination.data()));
  // EXPECT_TRUE on the comparison keeps a failure from printing both 40 MiB vectors.
  EXPECT_TRUE(destination == Sectors(api.Drives[0], 1, 81920));
  ASSERT_EQ(api.DosCalls.size(), 2u);
  EXPECT_EQ(api.DosCalls[0].Packet.dwStartSector, 1u);
  EXPECT_EQ(api.DosCalls[0].Packet.wSectors, 65535u);
  EXPECT_EQ(api.DosCalls[1].Packet.dwStartSector, 65536u);
  EXPECT_EQ(api.DosCalls[1].Packet.wSectors, 16385u);
}

}  // namespace
