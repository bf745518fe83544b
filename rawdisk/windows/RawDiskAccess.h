#pragma once
// The raw volume reader of Windows: copies runs of whole sectors of a volume into memory
// without the file system. On the NT family it reads the volume device (\\.\E:); on the 9x
// family it has the VWIN32 device carry out the DOS absolute disk reads (INT 21h function
// 7305h, INT 25h).

#include <cstdint>
#include <string>

#include "rawdisk/VolumeAccess.h"
#include "rawdisk/windows/Vwin32Records.h"
#include "rawdisk/windows/Win32Api.h"

// Codes of the last failure on the 9x road, for diagnosis.
namespace DiskError {
inline constexpr uint32_t None = 0;
inline constexpr uint32_t DeviceIoControlFailed = 0x100000;
inline constexpr uint32_t NotOn9x = 0x200000;
inline constexpr uint32_t Vwin32OpenFailed = 0x300000;
// The destination or the packet lies beyond 4 GiB, where the DOS calls' 32-bit addresses
// cannot reach; only a 64-bit process can meet this.
inline constexpr uint32_t AddressBeyond32Bits = 0x400000;
// INT 25h returned with the carry flag set; the low 8 bits are the DOS error code.
inline constexpr uint32_t Int25Failed = 0x10000;
}  // namespace DiskError

// The most sectors one DOS absolute read carries: its packet counts them in 16 bits.
inline constexpr uint32_t MaxSectorsPerDosRead = 0xFFFF;

// One per process in a Windows build (see RawDiskAccess()); tests make their own over a
// scripted system. Not thread-safe: one call at a time.
class TRawDiskAccess {
 public:
  explicit TRawDiskAccess(TWin32Api& api) : Api(api) {}
  ~TRawDiskAccess();
  TRawDiskAccess(const TRawDiskAccess&) = delete;
  TRawDiskAccess& operator=(const TRawDiskAccess&) = delete;

  // Reads `count` sectors from sector `start` on of drive `drive` (1 is A:) into
  // `destination`, by the road of the running family. True only when the whole run was
  // read; a failed NT read is final, and Win32s reads nothing.
  bool ReadSectors(TDriveNumber drive, uint32_t start, uint32_t count, uint8_t* destination);

  // The NT road: one open, seek, read and close of \\.\X: per call.
  bool ReadSectorsNT(TDriveNumber drive, uint32_t start, uint32_t count, uint8_t* destination);

  // The 9x road for one DOS read of at most 65,535 sectors: function 7305h first on the
  // versions that have it, INT 25h otherwise or when 7305h fails.
  bool ReadSectors9x(TDriveNumber drive, uint32_t start, uint16_t count, uint8_t* destination);

  // One call of the VWIN32 device with `registers` as input and output; opens the device
  // on first use and keeps it open.
  bool VWin32Call(uint32_t controlCode, DIOC_REGISTERS& registers);

  Win32::HANDLE_ VWin32Handle = 0;
  uint32_t LastDiskError = DiskError::None;
  // The system's error code of the last failed open or read on the NT road; 0 when none.
  uint32_t LastSystemError = 0;

 private:
  bool ReadRun9x(TDriveNumber drive, uint32_t start, uint32_t count, uint8_t* destination);
  bool DosRead(uint32_t controlCode, DIOC_REGISTERS& registers);

  TWin32Api& Api;
};

// The reader of the running Windows system. Defined only in Windows builds.
TRawDiskAccess& RawDiskAccess();
