#include "scanner/StoredPhoto.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "scanner/FileIO.h"

bool WriteStoredPhoto(const std::string& path, TBuffData& photo) {
  FlipTopBits(photo.data(), photo.size());
  const int descriptor =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) return false;
  const bool written = WriteAll(descriptor, photo.data(), photo.size());
  const bool closed = ::close(descriptor) == 0;
  return written && closed;
}

TBuffData ReadStoredPhoto(const std::string& path, TMessagePump& pump) {
  TBuffData photo = ReadWholeFile(path);
  // Flipped in chunks so that the pump's count stays one per byte without a call per byte.
  constexpr size_t kChunk = 64 * 1024;
  for (size_t done = 0; done < photo.size(); done += kChunk) {
    const size_t run = std::min(kChunk, photo.size() - done);
    pump.LetPendingMessagesRun(run);
    FlipTopBits(photo.data() + done, run);
  }
  return photo;
}
