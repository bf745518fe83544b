// The store's and the recovery writer's file operations on POSIX systems: every transfer
// loops over short reads and writes and interruptions; nothing follows a link it did not ask
// for.

#include "scanner/PlatformFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

const char kPathSeparator = '/';

namespace {

TFileStatus Failed(int error) {
  TFileStatus status;
  status.Reason = std::strerror(error);
  status.NameTaken = error == EEXIST;
  return status;
}

TFileStatus FailedNow() {
  return Failed(errno);
}

// Writes all `size` bytes to `descriptor`; false with errno set when it cannot.
bool WriteAll(int descriptor, const uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t written = ::write(descriptor, data + done, size - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    if (written == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<size_t>(written);
  }
  return true;
}

// Reads until end of file; false with errno set on a failed read. `expected`, the size the
// file had when opened, sizes the buffer once: growing it chunk by chunk moved every photo's
// bytes over and over. A byte more is asked for, so that a file that grew is read whole too.
bool ReadToEnd(int descriptor, TBuffData& bytes, size_t expected) {
  constexpr size_t kChunk = 1 << 20;
  bytes.resize(expected + 1);
  size_t done = 0;
  for (;;) {
    if (bytes.size() == done) bytes.resize(done + kChunk);
    const ssize_t got = ::read(descriptor, bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  bytes.resize(done);
  return true;
}

// Writes and closes; the first failure is the one reported.
TFileStatus WriteAndClose(int descriptor, const uint8_t* data, size_t size) {
  const bool written = WriteAll(descriptor, data, size);
  const int error = errno;
  const bool closed = ::close(descriptor) == 0;
  if (!written) return Failed(error);
  if (!closed) return FailedNow();
  return {};
}

}  // namespace

TFileStatus WriteWholeFile(const std::string& path, const uint8_t* data, size_t size) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return FailedNow();
  const int descriptor =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) return FailedNow();
  return WriteAndClose(descriptor, data, size);
}

TFileStatus ReadWholeFile(const std::string& path, TBuffData& bytes) {
  // Opened without waiting, so that a FIFO at that name is refused, not waited on.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return FailedNow();
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    const int error = errno;
    ::close(descriptor);
    return Failed(error);
  }
  if (!S_ISREG(status.st_mode)) {
    ::close(descriptor);
    TFileStatus refused;
    refused.Reason = "it is not an ordinary file";
    return refused;
  }
  const bool read = ReadToEnd(descriptor, bytes, static_cast<size_t>(status.st_size));
  const int error = errno;
  ::close(descriptor);
  if (!read) return Failed(error);
  return {};
}

TFileStatus CreateNewFile(const std::string& path) {
  const int descriptor =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) return FailedNow();
  ::close(descriptor);
  return {};
}

TFileStatus WriteNewUniqueFile(const std::string& stem, const uint8_t* data, size_t size,
                               std::string& path) {
  std::string name = stem + "XXXXXX";
  const int descriptor = ::mkstemp(name.data());
  if (descriptor < 0) return FailedNow();
  TFileStatus status;
  if (::fchmod(descriptor, 0644) != 0) {
    status = FailedNow();
    ::close(descriptor);
  } else {
    status = WriteAndClose(descriptor, data, size);
  }
  if (!status.Ok()) {
    ::unlink(name.c_str());
    return status;
  }
  path = name;
  return {};
}

TFileStatus RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return {};
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return FailedNow();
  // The file system cannot refuse a replacing rename: look first.
  struct stat status {};
  if (::lstat(to.c_str(), &status) == 0) return Failed(EEXIST);
  return RenameReplacing(from, to);
}

TFileStatus RenameReplacing(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return FailedNow();
  return {};
}

TFileStatus RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return FailedNow();
  return {};
}

TFileStatus FlushFolder(const std::string& folder) {
  const int descriptor =
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return FailedNow();
  const bool synced = ::syncfs(descriptor) == 0;
  const int error = errno;
  ::close(descriptor);
  if (!synced) return Failed(error);
  return {};
}

void TreatFileSizeLimitAsWriteError() {
  ::signal(SIGXFSZ, SIG_IGN);
}
