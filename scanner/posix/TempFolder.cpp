#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "scanner/PlatformFiles.h"
#include "scanner/TempFolder.h"

namespace {

[[noreturn]] void Refuse(const std::string& folder, const std::string& why) {
  throw ETempFolderUnsafe("Cannot use the temporary folder " + folder + ": " + why);
}

std::string WithoutTrailingSeparators(std::string folder) {
  while (folder.size() > 1 && folder.back() == kPathSeparator) folder.pop_back();
  return folder;
}

// The user's own folder that no one else can write to or has ever been let in: a folder
// others could write to may hold their links, hard links and FIFOs under the names the store
// uses, and closing it now would not take them out again.
bool IsPrivate(const std::string& folder) {
  struct stat status {};
  return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

// True when `folder` is, or has just been made, the user's private folder.
bool TakePrivateFolder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    Refuse(folder, std::strerror(errno));
  }
  return IsPrivate(folder);
}

}  // namespace

std::vector<std::string> TempFolderPlaces() {
  std::vector<std::string> places;
  const char* chosen = std::getenv("TMPDIR");
  if (chosen != nullptr && *chosen != '\0') places.push_back(WithoutTrailingSeparators(chosen));
  for (const char* place : {"/var/tmp", "/tmp"}) {
    if (places.empty() || places.front() != place) places.push_back(place);
  }
  return places;
}

std::string MakePrivateTempFolder(const std::string& place) {
  const std::string folder = WithoutTrailingSeparators(place) + kPathSeparator + "diruruzuz-" +
                             std::to_string(::geteuid());
  if (TakePrivateFolder(folder)) return folder + kPathSeparator;
  // Someone else's folder, or one that was open to others: the first of "<folder>-1",
  // "<folder>-2"... that is ours and private, so that the next program finds it again.
  constexpr int kTries = 100;
  for (int number = 1; number <= kTries; ++number) {
    const std::string fresh = folder + "-" + std::to_string(number);
    if (TakePrivateFolder(fresh)) return fresh + kPathSeparator;
  }
  throw ETempFolderBlocked("Cannot use the temporary folder " + folder + ": it and the " +
                           std::to_string(kTries) + " folders beside it are not private");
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

// Our own ordinary file at `path`, for reading and writing. Anything else found there (a
// link, a FIFO, a file of another user's) is not ours to lock: it is removed and the lock
// file made anew. -1 with errno set when that fails.
int OpenLockFile(const std::string& path) {
  const int descriptor =
      ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  struct stat status {};
  if (descriptor >= 0 && ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
      status.st_uid == ::geteuid()) {
    return descriptor;
  }
  if (descriptor >= 0) ::close(descriptor);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

}  // namespace

std::shared_ptr<TTempFolderLock> LockTempFolder(const std::string& folder) {
  static std::map<std::string, std::weak_ptr<TTempFolderLock>> held;
  if (std::shared_ptr<TTempFolderLock> lock = held[folder].lock()) return lock;
  const std::string path = folder + ".lock";
  const int descriptor = OpenLockFile(path);
  if (descriptor < 0) Refuse(folder, std::strerror(errno));
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    ::close(descriptor);
    Refuse(folder, "another Diruruzuz is using it; close that one first");
  }
  std::shared_ptr<TTempFolderLock> lock = std::make_shared<TFlockTempFolderLock>(descriptor);
  held[folder] = lock;
  return lock;
}
