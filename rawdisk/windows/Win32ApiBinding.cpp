// The Win32 layer bound to the running Windows system: every call is forwarded unchanged.
// Built only for Windows.

#include "rawdisk/windows/Win32Api.h"

#include <windows.h>

#include <cstring>

namespace {

// Handles travel through the layer as pointer-wide integers; this pair only reinterprets the bits,
// so a handle survives the round trip unchanged.
HANDLE ToHandle(Win32::HANDLE_ handle) {
  return reinterpret_cast<HANDLE>(handle);
}
Win32::HANDLE_ FromHandle(HANDLE handle) {
  return reinterpret_cast<Win32::HANDLE_>(handle);
}

// Windows 95 before OSR2 lacks GetDiskFreeSpaceExA: it is looked up, never linked, so that
// the program still starts there.
using TGetDiskFreeSpaceExA = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER,
                                           PULARGE_INTEGER);

// The calls of the volumes behind paths are missing from the 9x family: they are looked
// up as well.
template <typename TCall>
TCall Kernel32Call(const char* name) {
  // Looks the export up by name in kernel32.dll on every call. The result is a null pointer when
  // the export is absent, and each caller below turns that into a failure.
  return reinterpret_cast<TCall>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), name)));
}
using TGetVolumePathNameW = BOOL(WINAPI*)(LPCWSTR, LPWSTR, DWORD);
using TGetVolumeNameForVolumeMountPointW = BOOL(WINAPI*)(LPCWSTR, LPWSTR, DWORD);
using TQueryDosDeviceW = DWORD(WINAPI*)(LPCWSTR, LPWSTR, DWORD);

// UTF-16 texts of the layer are the system's wide texts: wchar_t has 16 bits on Windows.
static_assert(sizeof(wchar_t) == sizeof(char16_t));
// Only reinterprets the pointer and converts no characters; the static_assert above guarantees
// that the two character types have the same size.
LPCWSTR Wide(const char16_t* text) { return reinterpret_cast<LPCWSTR>(text); }
LPWSTR Wide(char16_t* text) { return reinterpret_cast<LPWSTR>(text); }

// Sets the last error before returning false, so a caller that reads GetLastError after the
// failure sees ERROR_CALL_NOT_IMPLEMENTED, and a bool method can simply return this call.
bool NotImplemented() {
  ::SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
  return false;
}

// Each override forwards to the system call of the same name. BOOL results become bool by
// comparison with FALSE, and handles pass through ToHandle and FromHandle.
class TWin32ApiWindows final : public TWin32Api {
 public:
  uint32_t GetLogicalDriveStringsA(uint32_t bufferLength, char* buffer) override {
    return ::GetLogicalDriveStringsA(bufferLength, buffer);
  }

  uint32_t GetDriveTypeA(const char* rootPathName) override {
    return ::GetDriveTypeA(rootPathName);
  }

  uint32_t SetErrorMode(uint32_t mode) override { return ::SetErrorMode(mode); }

  uint32_t GetCurrentDirectoryA(uint32_t bufferLength, char* buffer) override {
    return ::GetCurrentDirectoryA(bufferLength, buffer);
  }

  bool SetCurrentDirectoryA(const char* pathName) override {
    return ::SetCurrentDirectoryA(pathName) != FALSE;
  }

  // Fills a system record of its own whose size is set here, so the caller's dwOSVersionInfoSize
  // is never passed on and stays as the caller set it. On failure `info` is left untouched.
  bool GetVersionExA(Win32::TOsVersionInfoA& info) override {
    OSVERSIONINFOA system{};
    system.dwOSVersionInfoSize = sizeof system;
    if (!::GetVersionExA(&system)) return false;
    info.dwMajorVersion = system.dwMajorVersion;
    info.dwMinorVersion = system.dwMinorVersion;
    info.dwBuildNumber = system.dwBuildNumber;
    info.dwPlatformId = system.dwPlatformId;
    // Copies all 128 bytes, zero padding included, so the text keeps whatever zero ending the
    // system gave it.
    std::memcpy(info.szCSDVersion, system.szCSDVersion, sizeof info.szCSDVersion);
    return true;
  }

  Win32::HANDLE_ GetModuleHandleA(const char* moduleName) override {
    return FromHandle(::GetModuleHandleA(moduleName));
  }

  std::uintptr_t GetProcAddress(Win32::HANDLE_ module, const char* procName) override {
    return reinterpret_cast<std::uintptr_t>(
        ::GetProcAddress(reinterpret_cast<HMODULE>(module), procName));
  }

  bool GetDiskFreeSpaceA(const char* rootPathName, uint32_t* sectorsPerCluster,
                         uint32_t* bytesPerSector, uint32_t* numberOfFreeClusters,
                         uint32_t* totalNumberOfClusters) override {
    // The outputs are written only after the call succeeds, so on failure the caller's variables
    // keep their values, as the layer promises.
    DWORD sectors = 0, bytes = 0, freeClusters = 0, totalClusters = 0;
    if (!::GetDiskFreeSpaceA(rootPathName, &sectors, &bytes, &freeClusters, &totalClusters))
      return false;
    *sectorsPerCluster = sectors;
    *bytesPerSector = bytes;
    *numberOfFreeClusters = freeClusters;
    *totalNumberOfClusters = totalClusters;
    return true;
  }

  bool GetDiskFreeSpaceExA(const char* rootPathName, uint64_t* freeBytesAvailable,
                           uint64_t* totalNumberOfBytes,
                           uint64_t* totalNumberOfFreeBytes) override {
    // Looked up afresh on every call rather than kept, which is what lets this binding run where
    // the export is missing.
    const auto query = reinterpret_cast<TGetDiskFreeSpaceExA>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "GetDiskFreeSpaceExA")));
    // Fails the same way as NotImplemented, so callers see one error code for every missing
    // export.
    if (query == nullptr) {
      ::SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
      return false;
    }
    ULARGE_INTEGER available{}, total{}, totalFree{};
    if (!query(rootPathName, &available, &total, &totalFree)) return false;
    *freeBytesAvailable = available.QuadPart;
    *totalNumberOfBytes = total.QuadPart;
    *totalNumberOfFreeBytes = totalFree.QuadPart;
    return true;
  }

  Win32::HANDLE_ CreateFileA(const char* fileName, uint32_t desiredAccess, uint32_t shareMode,
                             uint32_t creationDisposition, uint32_t flagsAndAttributes) override {
    // The security-attributes and template-file arguments are always null.
    return FromHandle(::CreateFileA(fileName, desiredAccess, shareMode, nullptr,
                                    creationDisposition, flagsAndAttributes, nullptr));
  }

  uint32_t SetFilePointer(Win32::HANDLE_ file, int32_t distanceToMove, int32_t* distanceToMoveHigh,
                          uint32_t moveMethod) override {
    // The high half is handed to the system only when the caller gave a pointer for it. Otherwise
    // null is passed, and the move uses only the 32-bit low distance.
    LONG high = distanceToMoveHigh ? *distanceToMoveHigh : 0;
    const DWORD low = ::SetFilePointer(ToHandle(file), distanceToMove,
                                       distanceToMoveHigh ? &high : nullptr, moveMethod);
    if (distanceToMoveHigh) *distanceToMoveHigh = high;
    // A low half of 0xFFFFFFFF is returned unchanged. It can be a real position, so telling it
    // from a failure needs GetLastError.
    return low;
  }

  bool ReadFile(Win32::HANDLE_ file, void* buffer, uint32_t numberOfBytesToRead,
                uint32_t* numberOfBytesRead) override {
    // The count is copied back even when the read fails.
    DWORD read = 0;
    const BOOL done = ::ReadFile(ToHandle(file), buffer, numberOfBytesToRead, &read, nullptr);
    *numberOfBytesRead = read;
    return done != FALSE;
  }

  bool CloseHandle(Win32::HANDLE_ object) override {
    return ::CloseHandle(ToHandle(object)) != FALSE;
  }

  uint32_t GetFileSize(Win32::HANDLE_ file, uint32_t* fileSizeHigh) override {
    DWORD high = 0;
    // The high half is always asked for, so files of 4 GiB or more report their full size across
    // the two halves.
    const DWORD low = ::GetFileSize(ToHandle(file), &high);
    *fileSizeHigh = high;
    return low;
  }

  std::u16string MultiByteToWideChar(const std::string& text) override {
    // An empty text returns at once, with no call to the system.
    if (text.empty()) return {};
    // First pass: with no output buffer, the system returns the number of UTF-16 units needed, for
    // example 3 for "abc". A result of 0 means failure and yields an empty string.
    const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                             nullptr, 0);
    std::u16string wide(static_cast<size_t>(length > 0 ? length : 0), u'\0');
    if (length > 0)
      ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                            Wide(wide.data()), length);
    return wide;
  }

  bool GetVolumePathNameW(const char16_t* fileName, char16_t* volumePathName,
                          uint32_t bufferLength) override {
    const auto call = Kernel32Call<TGetVolumePathNameW>("GetVolumePathNameW");
    // These three calls are missing from the 9x family, where they fail with
    // ERROR_CALL_NOT_IMPLEMENTED.
    if (call == nullptr) return NotImplemented();
    return call(Wide(fileName), Wide(volumePathName), bufferLength) != FALSE;
  }

  bool GetVolumeNameForVolumeMountPointW(const char16_t* volumeMountPoint, char16_t* volumeName,
                                         uint32_t bufferLength) override {
    const auto call =
        Kernel32Call<TGetVolumeNameForVolumeMountPointW>("GetVolumeNameForVolumeMountPointW");
    if (call == nullptr) return NotImplemented();
    return call(Wide(volumeMountPoint), Wide(volumeName), bufferLength) != FALSE;
  }

  uint32_t QueryDosDeviceW(const char16_t* deviceName, char16_t* targetPath,
                           uint32_t maxLength) override {
    const auto call = Kernel32Call<TQueryDosDeviceW>("QueryDosDeviceW");
    if (call == nullptr) {
      // This call reports failure as a zero count rather than false, so it sets the error and
      // returns 0 on its own.
      NotImplemented();
      return 0;
    }
    return call(Wide(deviceName), Wide(targetPath), maxLength);
  }

  bool DeviceIoControl(Win32::HANDLE_ device, uint32_t ioControlCode, void* inBuffer,
                       uint32_t inBufferSize, void* outBuffer, uint32_t outBufferSize,
                       uint32_t* bytesReturned) override {
    DWORD returned = 0;
    const BOOL done = ::DeviceIoControl(ToHandle(device), ioControlCode, inBuffer, inBufferSize,
                                        outBuffer, outBufferSize, &returned, nullptr);
    *bytesReturned = returned;
    return done != FALSE;
  }

  bool FlatAddress(const void* memory, uint32_t& address) override {
    const auto flat = reinterpret_cast<std::uintptr_t>(memory);
    // Only a 64-bit process can hold such an address; in a 32-bit process every pointer fits and
    // the check never fails.
    if (flat > 0xFFFFFFFFu) return false;
    address = static_cast<uint32_t>(flat);
    return true;
  }

  uint32_t GetLastError() override { return ::GetLastError(); }

  std::string SystemErrorMessage(uint32_t errorCode) override {
    char text[1024];
    // Language 0 lets the system pick the language. The result counts characters without the
    // closing zero and is 0 when no message exists, which gives the empty string that callers
    // replace with their own fallback.
    DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                    nullptr, errorCode, 0, text, sizeof text, nullptr);
    // The system ends its texts with a line break, which has no place inside our messages.
    while (length > 0 &&
           (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' '))
      --length;
    // After trimming, a text that ends in "\r\n" or in spaces comes back without them.
    return std::string(text, length);
  }
};

}  // namespace

TWin32Api& Win32System() {
  // A function-local static is built on the first call, once, safely even across threads. Every
  // caller shares this one binding until the program ends.
  static TWin32ApiWindows api;
  return api;
}
