#pragma once
// A thin layer of our own over the Win32 calls that the Windows roads need, declared with
// plain types so that the logic above it builds and is tested on every platform. The real
// binding (Win32ApiBinding.cpp) forwards each call unchanged and is built only for Windows;
// tests hand the logic a scripted fake instead.
//
// Each method keeps the name, argument order and result convention of the call it stands
// for, so the Win32 documentation of that call describes it. New calls are added here as
// the roads need them, one group per concern.

#include <cstdint>
#include <string>

namespace Win32 {

// A handle to an open file or device, and a module handle; 0 is none.
using HANDLE_ = std::uintptr_t;
inline constexpr HANDLE_ InvalidHandleValue = ~std::uintptr_t{0};

// Platform ids of GetVersionExA.
inline constexpr uint32_t PlatformWin32s = 0;
inline constexpr uint32_t PlatformWindows = 1;  // the 9x family
inline constexpr uint32_t PlatformNT = 2;

// What GetVersionExA fills: OSVERSIONINFOA, field for field.
struct TOsVersionInfoA {
  uint32_t dwOSVersionInfoSize = 0;
  uint32_t dwMajorVersion = 0;
  uint32_t dwMinorVersion = 0;
  uint32_t dwBuildNumber = 0;
  uint32_t dwPlatformId = 0;
  char szCSDVersion[128] = {};
};
static_assert(sizeof(TOsVersionInfoA) == 148, "OSVERSIONINFOA is 148 bytes");

// CreateFileA arguments the roads use.
inline constexpr uint32_t GenericRead = 0x80000000;
inline constexpr uint32_t FileShareRead = 1;
inline constexpr uint32_t FileShareWrite = 2;
inline constexpr uint32_t OpenExisting = 3;
inline constexpr uint32_t FileAttributeNormal = 0x80;
inline constexpr uint32_t FileFlagDeleteOnClose = 0x04000000;

// SetFilePointer's move method from the beginning.
inline constexpr uint32_t FileBegin = 0;

// Device-control codes: the VWIN32 device's DOS calls, and a disk volume's length.
inline constexpr uint32_t Vwin32DiocDosInt25 = 2;
inline constexpr uint32_t Vwin32DiocDosDriveInfo = 6;
inline constexpr uint32_t IoctlDiskGetLengthInfo = 0x0007405C;

// Results of GetDriveTypeA.
inline constexpr uint32_t DriveUnknown = 0;
inline constexpr uint32_t DriveNoRootDir = 1;
inline constexpr uint32_t DriveRemovable = 2;
inline constexpr uint32_t DriveFixed = 3;
inline constexpr uint32_t DriveRemote = 4;
inline constexpr uint32_t DriveCdrom = 5;
inline constexpr uint32_t DriveRamdisk = 6;

// SetErrorMode flag: fail at once instead of asking the user to insert a medium.
inline constexpr uint32_t SemFailCriticalErrors = 1;

// Error codes the roads name.
inline constexpr uint32_t ErrorFileNotFound = 2;
inline constexpr uint32_t ErrorAccessDenied = 5;
inline constexpr uint32_t ErrorInvalidFunction = 1;
inline constexpr uint32_t ErrorOutOfMemory = 14;
inline constexpr uint32_t ErrorNotReady = 21;

}  // namespace Win32

class TWin32Api {
 public:
  virtual ~TWin32Api() = default;

  // --- Drives and the current directory ---

  // Writes the root of every logical drive ("A:\" and a zero byte each, an extra zero byte
  // at the end) into `buffer` of `bufferLength` bytes. Returns the length written without
  // the final zero byte; the length needed when the buffer is too small; 0 on failure.
  virtual uint32_t GetLogicalDriveStringsA(uint32_t bufferLength, char* buffer) = 0;

  // The kind of drive whose root is `rootPathName` (one of Win32::Drive...).
  virtual uint32_t GetDriveTypeA(const char* rootPathName) = 0;

  // Sets the process's error mode and returns the previous one.
  virtual uint32_t SetErrorMode(uint32_t mode) = 0;

  // Writes the current directory and a zero byte into `buffer`. Returns the length written
  // without the zero byte; the length needed, zero byte included, when the buffer is too
  // small; 0 on failure.
  virtual uint32_t GetCurrentDirectoryA(uint32_t bufferLength, char* buffer) = 0;

  // Makes `pathName` the current directory. False on failure, with GetLastError set.
  virtual bool SetCurrentDirectoryA(const char* pathName) = 0;

  // --- Version and modules ---

  // Fills `info`, whose dwOSVersionInfoSize the caller has set. False on failure.
  virtual bool GetVersionExA(Win32::TOsVersionInfoA& info) = 0;

  // The handle of the loaded module `moduleName` ("kernel32.dll"); 0 when not loaded.
  virtual Win32::HANDLE_ GetModuleHandleA(const char* moduleName) = 0;

  // Whether `module` exports `procName`: nonzero when it does, 0 when not.
  virtual std::uintptr_t GetProcAddress(Win32::HANDLE_ module, const char* procName) = 0;

  // --- Volume queries ---

  // Cluster size in sectors, sector size, free and total clusters of the volume whose root
  // is `rootPathName`. False on failure, with the outputs left as they were.
  virtual bool GetDiskFreeSpaceA(const char* rootPathName, uint32_t* sectorsPerCluster,
                                 uint32_t* bytesPerSector, uint32_t* numberOfFreeClusters,
                                 uint32_t* totalNumberOfClusters) = 0;

  // Bytes free to the caller, total bytes and free bytes of the volume whose root is
  // `rootPathName`, in full 64 bits. Only present where GetProcAddress finds it in
  // kernel32.dll. False on failure.
  virtual bool GetDiskFreeSpaceExA(const char* rootPathName, uint64_t* freeBytesAvailable,
                                   uint64_t* totalNumberOfBytes,
                                   uint64_t* totalNumberOfFreeBytes) = 0;

  // --- Files and devices ---

  // Opens a file or a device. No security attributes are ever passed. Returns
  // Win32::InvalidHandleValue on failure, with GetLastError set.
  virtual Win32::HANDLE_ CreateFileA(const char* fileName, uint32_t desiredAccess,
                                     uint32_t shareMode, uint32_t creationDisposition,
                                     uint32_t flagsAndAttributes) = 0;

  // Moves the file pointer to the 64-bit position whose low half is `distanceToMove` and
  // whose high half is `*distanceToMoveHigh`. Returns the new position's low half
  // (0xFFFFFFFF on failure, or as a valid low half).
  virtual uint32_t SetFilePointer(Win32::HANDLE_ file, int32_t distanceToMove,
                                  int32_t* distanceToMoveHigh, uint32_t moveMethod) = 0;

  // Reads up to `numberOfBytesToRead` bytes into `buffer`; `*numberOfBytesRead` says how
  // many were read. No overlapped reads. False on failure.
  virtual bool ReadFile(Win32::HANDLE_ file, void* buffer, uint32_t numberOfBytesToRead,
                        uint32_t* numberOfBytesRead) = 0;

  virtual bool CloseHandle(Win32::HANDLE_ object) = 0;

  // The size of an open file: returns its low half and writes its high half into
  // `*fileSizeHigh`. 0xFFFFFFFF on failure, with GetLastError set (and not 0).
  virtual uint32_t GetFileSize(Win32::HANDLE_ file, uint32_t* fileSizeHigh) = 0;

  // One device-control call, without an overlapped structure. False on failure.
  virtual bool DeviceIoControl(Win32::HANDLE_ device, uint32_t ioControlCode, void* inBuffer,
                               uint32_t inBufferSize, void* outBuffer, uint32_t outBufferSize,
                               uint32_t* bytesReturned) = 0;

  // The 32-bit flat address of `memory`, as the DOS calls of the VWIN32 device take it in
  // their packets and registers. False when `memory` lies beyond 4 GiB, which only a
  // 64-bit process can meet (and the VWIN32 device exists only on 32-bit Windows).
  virtual bool FlatAddress(const void* memory, uint32_t& address) = 0;

  // --- Volumes behind paths (wide texts; none of them exists on Windows 95, 98 and ME,
  // where each fails with GetLastError set) ---

  // `text`, in the system's 8-bit code page (CP_ACP), as UTF-16 (MultiByteToWideChar).
  virtual std::u16string MultiByteToWideChar(const std::string& text) = 0;

  // The mount point of the volume that holds `fileName` ("E:\", "C:\mnt\card\"), with a
  // zero and a trailing separator, in `volumePathName` of `bufferLength` characters.
  virtual bool GetVolumePathNameW(const char16_t* fileName, char16_t* volumePathName,
                                  uint32_t bufferLength) = 0;

  // The volume's unique name ("\\?\Volume{...}\") behind the mount point `volumeMountPoint`
  // (with its trailing separator), in `volumeName` of `bufferLength` characters.
  virtual bool GetVolumeNameForVolumeMountPointW(const char16_t* volumeMountPoint,
                                                 char16_t* volumeName, uint32_t bufferLength) = 0;

  // What the MS-DOS device name `deviceName` ("E:") stands for, as zero-ended strings into
  // `targetPath` of `maxLength` characters: a device ("\Device\HarddiskVolume3"), or for a
  // `subst` letter the folder it stands for ("\??\E:\photos"). 0 on failure.
  virtual uint32_t QueryDosDeviceW(const char16_t* deviceName, char16_t* targetPath,
                                   uint32_t maxLength) = 0;

  // --- Errors ---

  // The calling thread's last error code.
  virtual uint32_t GetLastError() = 0;

  // The system's message text for `errorCode` in the user's language, without the line
  // break that ends it; empty when the system has none.
  virtual std::string SystemErrorMessage(uint32_t errorCode) = 0;
};

// The binding to the running Windows system. Defined only in Windows builds.
TWin32Api& Win32System();
