#pragma once
// A scripted Windows for the Win32 layer: drives with or without a medium and with a
// volume's bytes behind them, a version, a current directory, an error mode, folders that
// refuse to be entered, and a VWIN32 device that carries out DOS absolute reads. It records
// the calls made of it and what a real system would have shown the user.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "rawdisk/windows/Vwin32Records.h"
#include "rawdisk/windows/Win32Api.h"

struct TFakeDrive {
  std::string Root;  // as GetLogicalDriveStringsA lists it, normally "X:\"
  uint32_t Type = Win32::DriveFixed;
  bool HasMedium = true;
  // What the free-space queries report of its root.
  uint32_t SectorsPerCluster = 8;
  uint32_t BytesPerSector = 512;
  uint32_t FreeClusters = 100;
  uint32_t TotalClusters = 1000;
  uint64_t TotalBytes = 4096 * 1000;
  // The volume's bytes, as the device \\.\X: and the DOS reads give them. Reads beyond
  // them up to DeviceSize are reported as done without copying anything (0 means the size
  // of Bytes), so that runs of many gigabytes can be tried.
  std::vector<uint8_t> Bytes{};
  uint64_t DeviceSize = 0;
  // What IOCTL_DISK_GET_LENGTH_INFO answers; none when the system does not answer it.
  std::optional<int64_t> Length{};
};

// One call of the VWIN32 device as it came in.
struct TDosCall {
  uint32_t ControlCode = 0;
  DIOC_REGISTERS Registers{};
  DISKIO Packet{};
};

class TFakeWin32Api : public TWin32Api {
 public:
  TFakeWin32Api();

  // --- The script ---
  std::vector<TFakeDrive> Drives;
  bool DriveStringsFail = false;  // GetLogicalDriveStringsA returns 0
  std::string CurrentDirectory = "C:\\Users\\ann";
  std::set<std::string> Folders;                  // folders besides the drive roots that exist
  std::map<std::string, uint32_t> Refusing;       // folders that cannot be entered, with the code
  std::optional<uint32_t> CurrentDirectoryFails;  // GetCurrentDirectoryA fails with this code
  uint32_t ErrorMode = 0;
  std::map<uint32_t, std::string> Messages;  // the system's message texts
  Win32::TOsVersionInfoA Version;            // Windows 10 unless a test says otherwise
  bool VersionFails = false;
  bool HasDiskFreeSpaceEx = true;             // kernel32.dll exports GetDiskFreeSpaceExA
  std::map<std::string, uint32_t> OpenFails;  // names CreateFileA refuses, with the code
  bool ReadFileFails = false;
  bool DeviceIoControlFails = false;  // every call on the VWIN32 device fails
  bool Lacks7305 = false;             // DOS answers function 7305h with a carry
  std::optional<uint8_t> Int25Error;  // INT 25h returns this DOS error with a carry
  bool AddressesBeyond4GiB = false;   // FlatAddress finds no 32-bit address
  // Files that CreateFileA opens besides the devices, with their bytes.
  std::map<std::string, std::vector<uint8_t>> Files;
  // Volumes by mount point ("C:\", "C:\mnt\card\", each with its trailing separator): the
  // unique volume name behind each. Every "\\?\Volume{...}\" name is a mount point too.
  std::map<std::u16string, std::u16string> MountPoints;
  // What QueryDosDeviceW answers for a letter ("X:" -> "\??\E:\photos" for a subst letter).
  std::map<std::u16string, std::u16string> DosDevices;
  bool LacksVolumeCalls = false;  // the 9x family: the wide volume calls fail

  // Sets the version GetVersionExA reports.
  void SetVersion(uint32_t platformId, uint32_t major, uint32_t minor, uint32_t build,
                  const std::string& csd = "");

  // --- What happened ---
  int MediumPrompts = 0;  // times the system would have asked the user to insert a medium
  std::vector<std::string> DirectoryChanges;  // every SetCurrentDirectoryA argument
  // Every call of the volume queries, files and devices, in order, in the form
  // "CreateFileA \\.\E: 80000000 3 3 80", "SetFilePointer 512 0 0", "ReadFile 512",
  // "CloseHandle", "GetDiskFreeSpaceA E:\", "DeviceIoControl 2"...
  std::vector<std::string> Calls;
  std::vector<TDosCall> DosCalls;  // every call on the VWIN32 device
  int OpenHandles() const { return static_cast<int>(Handles.size()); }
  // How many calls of the log start with `prefix`.
  int CallsOf(const std::string& prefix) const;

  uint32_t GetLogicalDriveStringsA(uint32_t bufferLength, char* buffer) override;
  uint32_t GetDriveTypeA(const char* rootPathName) override;
  uint32_t SetErrorMode(uint32_t mode) override;
  uint32_t GetCurrentDirectoryA(uint32_t bufferLength, char* buffer) override;
  bool SetCurrentDirectoryA(const char* pathName) override;
  uint32_t GetLastError() override { return LastError; }
  std::string SystemErrorMessage(uint32_t errorCode) override;

  bool GetVersionExA(Win32::TOsVersionInfoA& info) override;
  Win32::HANDLE_ GetModuleHandleA(const char* moduleName) override;
  std::uintptr_t GetProcAddress(Win32::HANDLE_ module, const char* procName) override;
  bool GetDiskFreeSpaceA(const char* rootPathName, uint32_t* sectorsPerCluster,
                         uint32_t* bytesPerSector, uint32_t* numberOfFreeClusters,
                         uint32_t* totalNumberOfClusters) override;
  bool GetDiskFreeSpaceExA(const char* rootPathName, uint64_t* freeBytesAvailable,
                           uint64_t* totalNumberOfBytes, uint64_t* totalNumberOfFreeBytes) override;
  Win32::HANDLE_ CreateFileA(const char* fileName, uint32_t desiredAccess, uint32_t shareMode,
                             uint32_t creationDisposition, uint32_t flagsAndAttributes) override;
  uint32_t SetFilePointer(Win32::HANDLE_ file, int32_t distanceToMove, int32_t* distanceToMoveHigh,
                          uint32_t moveMethod) override;
  bool ReadFile(Win32::HANDLE_ file, void* buffer, uint32_t numberOfBytesToRead,
                uint32_t* numberOfBytesRead) override;
  bool CloseHandle(Win32::HANDLE_ object) override;
  bool DeviceIoControl(Win32::HANDLE_ device, uint32_t ioControlCode, void* inBuffer,
                       uint32_t inBufferSize, void* outBuffer, uint32_t outBufferSize,
                       uint32_t* bytesReturned) override;
  bool FlatAddress(const void* memory, uint32_t& address) override;
  uint32_t GetFileSize(Win32::HANDLE_ file, uint32_t* fileSizeHigh) override;
  std::u16string MultiByteToWideChar(const std::string& text) override;
  bool GetVolumePathNameW(const char16_t* fileName, char16_t* volumePathName,
                          uint32_t bufferLength) override;
  bool GetVolumeNameForVolumeMountPointW(const char16_t* volumeMountPoint, char16_t* volumeName,
                                         uint32_t bufferLength) override;
  uint32_t QueryDosDeviceW(const char16_t* deviceName, char16_t* targetPath,
                           uint32_t maxLength) override;

 private:
  struct TOpenFile {
    std::string Name;
    uint64_t Position = 0;
  };

  const TFakeDrive* FindDrive(const std::string& root) const;
  const TFakeDrive* DriveOfDevice(const std::string& deviceName) const;
  bool Fail(uint32_t errorCode);
  bool DosCall(uint32_t controlCode, DIOC_REGISTERS& registers);
  bool DosRead(uint32_t drive, const DISKIO& packet);

  uint32_t LastError = 0;
  std::map<Win32::HANDLE_, TOpenFile> Handles;
  Win32::HANDLE_ NextHandle = 0x100;
  std::map<uint32_t, const void*> FlatAddresses;
};
