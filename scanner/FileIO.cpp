#include "scanner/FileIO.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::string FileErrorText(const std::string& verb, const std::string& path, int error) {
  return "Cannot " + verb + " " + path + ": " + std::strerror(error);
}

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

namespace {

// Reads until end of file; false with errno set on a failed read.
bool ReadToEnd(int descriptor, TBuffData& bytes) {
  constexpr size_t kChunk = 1 << 20;
  size_t done = 0;
  for (;;) {
    if (bytes.size() < done + kChunk) bytes.resize(done + kChunk);
    const ssize_t got = ::read(descriptor, bytes.data() + done, kChunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  bytes.resize(done);
  return true;
}

}  // namespace

TBuffData ReadWholeFile(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) throw EFileError(FileErrorText("read", path, errno));
  TBuffData bytes;
  const bool read = ReadToEnd(descriptor, bytes);
  const int error = errno;
  ::close(descriptor);
  if (!read) throw EFileError(FileErrorText("read", path, error));
  return bytes;
}
