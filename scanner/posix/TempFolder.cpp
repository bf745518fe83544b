#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "scanner/PlatformFiles.h"
#include "scanner/TempFolder.h"

namespace {

std::string SystemTempFolder() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  return error ? std::string("/tmp") : folder.string();
}

[[noreturn]] void Refuse(const std::string& folder, const std::string& why) {
  throw ETempFolderUnsafe("Cannot use the temporary folder " + folder + ": " + why);
}

// A folder that another user could swap or read is no place for someone's photos.
void CheckPrivate(const std::string& folder) {
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0) Refuse(folder, std::strerror(errno));
  if (S_ISLNK(status.st_mode)) Refuse(folder, "it is a symbolic link");
  if (!S_ISDIR(status.st_mode)) Refuse(folder, "it is not a folder");
  if (status.st_uid != ::geteuid()) Refuse(folder, "it belongs to another user");
  if ((status.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    Refuse(folder, std::strerror(errno));
  }
}

}  // namespace

std::string GetUserTempFolder() {
  std::string folder = SystemTempFolder();
  while (folder.size() > 1 && folder.back() == kPathSeparator) folder.pop_back();
  folder += kPathSeparator;
  folder += "diruruzuz-" + std::to_string(::geteuid());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    Refuse(folder, std::strerror(errno));
  }
  CheckPrivate(folder);
  return folder + kPathSeparator;
}

namespace {

// The hold is an exclusive flock on the folder's lock file, which the system lets go of
// when the descriptor is closed or the program ends.
class TFlockTempFolderLock final : public TTempFolderLock {
 public:
  explicit TFlockTempFolderLock(int descriptor) : Descriptor(descriptor) {}
  ~TFlockTempFolderLock() override { ::close(Descriptor); }

 private:
  int Descriptor;
};

}  // namespace

std::shared_ptr<TTempFolderLock> LockTempFolder(const std::string& folder) {
  static std::map<std::string, std::weak_ptr<TTempFolderLock>> held;
  if (std::shared_ptr<TTempFolderLock> lock = held[folder].lock()) return lock;
  const std::string path = folder + ".lock";
  const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) Refuse(folder, std::strerror(errno));
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    ::close(descriptor);
    Refuse(folder, "another Diruruzuz is using it; close that one first");
  }
  std::shared_ptr<TTempFolderLock> lock = std::make_shared<TFlockTempFolderLock>(descriptor);
  held[folder] = lock;
  return lock;
}
