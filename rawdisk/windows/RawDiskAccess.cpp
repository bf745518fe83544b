#include "rawdisk/windows/RawDiskAccess.h"

#include <algorithm>
#include <cctype>

#include "rawdisk/windows/VolumeGeometry.h"
#include "rawdisk/windows/WinVersion.h"

namespace {

// Drive numbers count from 1 for A:, so the letter is the number plus 64.
char DriveLetter(TDriveNumber drive) {
  return static_cast<char>(drive + 64);
}

std::string VolumeDevicePath(TDriveNumber drive) {
  return std::string("\\\\.\\") + DriveLetter(drive) + ":";
}

std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The versions whose DOS has the extended absolute read, INT 21h function 7305h.
bool HasFunction7305(const std::string& versionName) {
  const std::string name = UpperCase(versionName);
  for (const char* marker : {"95 OSR2", "98", "ME"})
    if (name.find(marker) != std::string::npos) return true;
  return false;
}

constexpr uint32_t Function7305 = 0x7305;
constexpr uint32_t AllSectors = 0xFFFFFFFF;  // ECX of an absolute read that takes a packet
constexpr uint32_t ReadMode = 0;             // ESI of function 7305h: read, not write

}  // namespace

TRawDiskAccess::~TRawDiskAccess() {
  if (VWin32Handle != 0 && VWin32Handle != Win32::InvalidHandleValue) Api.CloseHandle(VWin32Handle);
}

bool TRawDiskAccess::ReadSectors(TDriveNumber drive, uint32_t start, uint32_t count,
                                 uint8_t* destination) {
  if (GetOSFamily(Api) == "NT" && ReadSectorsNT(drive, start, count, destination)) return true;
  if (GetOSFamily(Api) == "9x") return ReadRun9x(drive, start, count, destination);
  return false;
}

bool TRawDiskAccess::ReadSectorsNT(TDriveNumber drive, uint32_t start, uint32_t count,
                                   uint8_t* destination) {
  LastSystemError = 0;
  TVolumeGeometry geometry;
  GetVolumeGeometry(Api, std::string(1, DriveLetter(drive)), geometry);
  if (geometry.BytesPerSector == 0) return false;
  const uint32_t sectorSize = static_cast<uint32_t>(geometry.BytesPerSector);
  // The length of the one read is a 32-bit product; a run of 4 GiB or more wraps here and
  // is then caught by the comparison in full width below.
  const uint32_t bytesToRead = sectorSize * count;

  const Win32::HANDLE_ volume = Api.CreateFileA(VolumeDevicePath(drive).c_str(), Win32::GenericRead,
                                                Win32::FileShareRead | Win32::FileShareWrite,
                                                Win32::OpenExisting, Win32::FileAttributeNormal);
  if (volume == Win32::InvalidHandleValue) {
    LastSystemError = Api.GetLastError();
    return false;
  }
  const uint64_t position = static_cast<uint64_t>(start) * sectorSize;
  int32_t positionHigh = static_cast<int32_t>(position >> 32);
  Api.SetFilePointer(volume, static_cast<int32_t>(static_cast<uint32_t>(position)), &positionHigh,
                     Win32::FileBegin);
  uint32_t bytesRead = 0;
  int64_t read = -1;
  if (Api.ReadFile(volume, destination, bytesToRead, &bytesRead)) {
    // Taken as signed, so that a count of 2 GiB or more never matches.
    read = static_cast<int32_t>(bytesRead);
  } else {
    LastSystemError = Api.GetLastError();
  }
  const bool whole = read == static_cast<int64_t>(count) * sectorSize;
  Api.CloseHandle(volume);
  return whole;
}

// A run longer than one DOS read carries is read in pieces of at most 65,535 sectors, so
// the caller gets every sector it asked for.
bool TRawDiskAccess::ReadRun9x(TDriveNumber drive, uint32_t start, uint32_t count,
                               uint8_t* destination) {
  if (count <= MaxSectorsPerDosRead)
    return ReadSectors9x(drive, start, static_cast<uint16_t>(count), destination);
  TVolumeGeometry geometry;
  GetVolumeGeometry(Api, std::string(1, DriveLetter(drive)), geometry);
  if (geometry.BytesPerSector <= 0) return false;
  for (uint32_t done = 0; done < count;) {
    const uint32_t piece = std::min(count - done, MaxSectorsPerDosRead);
    uint8_t* pieceDestination =
        destination + static_cast<uint64_t>(done) * static_cast<uint32_t>(geometry.BytesPerSector);
    if (!ReadSectors9x(drive, start + done, static_cast<uint16_t>(piece), pieceDestination))
      return false;
    done += piece;
  }
  return true;
}

bool TRawDiskAccess::ReadSectors9x(TDriveNumber drive, uint32_t start, uint16_t count,
                                   uint8_t* destination) {
  LastDiskError = DiskError::None;
  TWinVersion version;
  GetWinVersion(Api, version);

  // The packet is packed: its buffer field is not aligned, so its address is taken apart.
  DISKIO packet{start, count, 0};
  uint32_t bufferAddress = 0;
  uint32_t packetAddress = 0;
  if (!Api.FlatAddress(destination, bufferAddress) || !Api.FlatAddress(&packet, packetAddress)) {
    LastDiskError = DiskError::AddressBeyond32Bits;
    return false;
  }
  packet.dwBuffer = bufferAddress;

  bool done = false;
  if (HasFunction7305(version.VersionName)) {
    DIOC_REGISTERS registers{};
    registers.reg_EAX = Function7305;
    registers.reg_EBX = packetAddress;
    registers.reg_ECX = AllSectors;
    registers.reg_EDX = drive;
    registers.reg_ESI = ReadMode;
    // A carry here records no code of its own: INT 25h below decides it.
    done = DosRead(Win32::Vwin32DiocDosDriveInfo, registers);
  }
  if (!done) {
    DIOC_REGISTERS registers{};
    registers.reg_EAX = drive - 1u;
    registers.reg_EBX = packetAddress;
    registers.reg_ECX = AllSectors;
    done = DosRead(Win32::Vwin32DiocDosInt25, registers);
    if (!done && LastDiskError == DiskError::None)
      LastDiskError = DiskError::Int25Failed + (registers.reg_EAX & 0xFF);
  }
  return done;
}

// One DOS read through the device: done when the call went through and the DOS function
// left the carry flag clear.
bool TRawDiskAccess::DosRead(uint32_t controlCode, DIOC_REGISTERS& registers) {
  registers.reg_Flags = 0;
  return VWin32Call(controlCode, registers) && (registers.reg_Flags & CarryFlag) == 0;
}

bool TRawDiskAccess::VWin32Call(uint32_t controlCode, DIOC_REGISTERS& registers) {
  LastDiskError = DiskError::None;
  if (VWin32Handle == 0 || VWin32Handle == Win32::InvalidHandleValue) {
    if (GetOSFamily(Api) != "9x") {
      LastDiskError = DiskError::NotOn9x;
      return false;
    }
    VWin32Handle = Api.CreateFileA("\\\\.\\VWIN32", 0, 0, 0, Win32::FileFlagDeleteOnClose);
    if (VWin32Handle == Win32::InvalidHandleValue) {
      LastDiskError = DiskError::Vwin32OpenFailed;
      return false;
    }
  }
  uint32_t returned = 0;
  if (!Api.DeviceIoControl(VWin32Handle, controlCode, &registers, sizeof registers, &registers,
                           sizeof registers, &returned)) {
    LastDiskError = DiskError::DeviceIoControlFailed;
    return false;
  }
  return true;
}
