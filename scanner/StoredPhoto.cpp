#include "scanner/StoredPhoto.h"

#include <algorithm>

#include "scanner/FileIO.h"

bool WriteStoredPhoto(const std::string& path, TBuffData& photo) {
  FlipTopBits(photo.data(), photo.size());
  return WriteWholeFile(path, photo.data(), photo.size()).Ok();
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
