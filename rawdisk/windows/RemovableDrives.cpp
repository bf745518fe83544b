#include "rawdisk/windows/RemovableDrives.h"

#include <array>
#include <vector>

#include "rawdisk/DriveListErrors.h"

namespace {

// Every entry of the drive strings is a three-character root and a zero byte.
constexpr uint32_t DriveRootLength = 3;
constexpr uint32_t DriveEntryLength = DriveRootLength + 1;

std::string SystemMessageOr(TWin32Api& api, uint32_t errorCode, const std::string& fallback) {
  std::string message = api.SystemErrorMessage(errorCode);
  return message.empty() ? fallback : message;
}

// The current directory, however long it is. The buffer is grown while the directory does
// not fit, since it may change between the asking for its length and the reading of it.
std::string CurrentDirectory(TWin32Api& api) {
  std::vector<char> buffer(260);
  for (;;) {
    uint32_t length = api.GetCurrentDirectoryA(static_cast<uint32_t>(buffer.size()), buffer.data());
    if (length == 0) {
      uint32_t errorCode = api.GetLastError();
      throw EInOutError("Cannot read the current folder: " +
                            SystemMessageOr(api, errorCode, "error " + std::to_string(errorCode)),
                        errorCode);
    }
    if (length < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(length + 1);
  }
}

// Keeps the system from prompting for a missing medium while it lives, and puts the
// previous error mode back when it ends, whether the probe succeeded or raised.
class TCriticalErrorsSilenced {
 public:
  explicit TCriticalErrorsSilenced(TWin32Api& api)
      : Api(api), PreviousMode(api.SetErrorMode(Win32::SemFailCriticalErrors) & 0xFFFF) {}
  ~TCriticalErrorsSilenced() { Api.SetErrorMode(PreviousMode); }
  TCriticalErrorsSilenced(const TCriticalErrorsSilenced&) = delete;
  TCriticalErrorsSilenced& operator=(const TCriticalErrorsSilenced&) = delete;

 private:
  TWin32Api& Api;
  uint32_t PreviousMode;
};

}  // namespace

bool IsDriveReady(TWin32Api& api, const std::string& root) {
  TCriticalErrorsSilenced silenced(api);
  const std::string remembered = CurrentDirectory(api);
  const bool ready = api.SetCurrentDirectoryA(root.c_str());
  if (!api.SetCurrentDirectoryA(remembered.c_str())) {
    uint32_t errorCode = api.GetLastError();
    throw EInOutError("Cannot return to the folder " + remembered + " after looking at drive " +
                          root + ": " +
                          SystemMessageOr(api, errorCode, "error " + std::to_string(errorCode)),
                      errorCode);
  }
  return ready;
}

void GetRemovableDrivesWin(TWin32Api& api, TDriveArray& drives) {
  TDriveArray found;
  // One byte more than the platform is told of, so the walk below always meets a zero byte.
  std::array<char, DriveStringsBufferSize + 1> buffer{};
  const uint32_t length = api.GetLogicalDriveStringsA(DriveStringsBufferSize, buffer.data());
  if (length == 0) return;
  if (length > DriveStringsBufferSize)
    throw EOutOfStorage(SystemMessageOr(api, Win32::ErrorOutOfMemory, "Not enough storage."));

  for (uint32_t cursor = 0; cursor + DriveRootLength <= length && buffer[cursor] != 0;
       cursor += DriveEntryLength) {
    const std::string root(buffer.data() + cursor, DriveRootLength);
    if (api.GetDriveTypeA(root.c_str()) == Win32::DriveRemovable && IsDriveReady(api, root))
      found.push_back(root);
  }
  drives = std::move(found);
}
