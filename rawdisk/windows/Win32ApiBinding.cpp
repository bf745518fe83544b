// The Win32 layer bound to the running Windows system: every call is forwarded unchanged.
// Built only for Windows.

#include "rawdisk/windows/Win32Api.h"

#include <windows.h>

namespace {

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

  uint32_t GetLastError() override { return ::GetLastError(); }

  std::string SystemErrorMessage(uint32_t errorCode) override {
    char text[1024];
    DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                    nullptr, errorCode, 0, text, sizeof text, nullptr);
    // The system ends its texts with a line break, which has no place inside our messages.
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                          text[length - 1] == ' '))
      --length;
    return std::string(text, length);
  }
};

}  // namespace

TWin32Api& Win32System() {
  static TWin32ApiWindows api;
  return api;
}
