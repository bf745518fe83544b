// The temporary folder on Windows: the user's own, as GetTempPathA tells it, with its
// trailing backslash; the store adds another before each name (C:\Temp\\RECOVERED0.TMP).
// Built only for Windows.

#include <windows.h>

#include <map>
#include <vector>

#include "scanner/PlatformFiles.h"
#include "scanner/TempFolder.h"

namespace {

constexpr DWORD kTempPathLength = 260;

[[noreturn]] void Refuse(const std::string& folder, const std::string& why) {
  throw ETempFolderUnsafe("Cannot use the temporary folder " + folder + ": " + why);
}

// The hold is the folder's lock file, opened with no sharing: a second program cannot open
// it while the first has it, and the system closes it when the program ends.
class TWindowsTempFolderLock final : public TTempFolderLock {
 public:
  explicit TWindowsTempFolderLock(HANDLE file) : File(file) {}
  ~TWindowsTempFolderLock() override { ::CloseHandle(File); }

 private:
  HANDLE File;
};

}  // namespace

// Windows keeps a temporary folder for each user already: it is the one place.
std::vector<std::string> TempFolderPlaces() {
  char path[kTempPathLength + 1] = {};
  const DWORD length = ::GetTempPathA(kTempPathLength, path);
  if (length == 0 || length > kTempPathLength) {
    Refuse("of this user", "Windows does not tell where it is");
  }
  return {std::string(path, length)};
}

// The user's temporary folder is private to the user: it is used as Windows names it.
std::string MakePrivateTempFolder(const std::string& place) {
  return place;
}

std::shared_ptr<TTempFolderLock> LockTempFolder(const std::string& folder) {
  static std::map<std::string, std::weak_ptr<TTempFolderLock>> held;
  if (std::shared_ptr<TTempFolderLock> lock = held[folder].lock()) return lock;
  const std::string path = folder + "DIRURUZUZ.LOCK";
  const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_SHARING_VIOLATION)
      Refuse(folder, "another Diruruzuz is using it; close that one first");
    Refuse(folder, "its lock file cannot be opened (system error " + std::to_string(error) + ")");
  }
  std::shared_ptr<TTempFolderLock> lock = std::make_shared<TWindowsTempFolderLock>(file);
  held[folder] = lock;
  return lock;
}
