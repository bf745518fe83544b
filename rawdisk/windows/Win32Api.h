#pragma once
// A thin layer of our own over the Win32 calls that the Windows roads need, declared with
// plain types so that the logic above it builds and is tested on every platform. The real
// binding (Win32ApiWindows.cpp) forwards each call unchanged and is built only for Windows;
// tests hand the logic a scripted fake instead.
//
// Each method keeps the name, argument order and result convention of the call it stands
// for, so the Win32 documentation of that call describes it. New calls are added here as
// the roads need them, one group per concern.

#include <cstdint>
#include <string>

namespace Win32 {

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

  // --- Errors ---

  // The calling thread's last error code.
  virtual uint32_t GetLastError() = 0;

  // The system's message text for `errorCode` in the user's language, without the line
  // break that ends it; empty when the system has none.
  virtual std::string SystemErrorMessage(uint32_t errorCode) = 0;
};

// The binding to the running Windows system. Defined only in Windows builds.
TWin32Api& Win32System();
