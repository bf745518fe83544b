#include "scanner/StoredPhoto.h"

#include <algorithm>
#include <cstring>

#include "scanner/FileIO.h"

namespace {

// The stored form's flip eight bytes at a time: the bytes FlipTopBits gives, in a fraction
// of its time (its loop of single bytes is not vectorised at -O2, and every find of
// megabytes goes through here once on the way to its file and once on the way back).
void FlipInWords(uint8_t* data, size_t size) {
  constexpr uint64_t kFlips = 0x0101010101010101ull * StoredFormFlip;
  size_t at = 0;
  for (; at + sizeof(uint64_t) <= size; at += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, data + at, sizeof word);
    word ^= kFlips;
    std::memcpy(data + at, &word, sizeof word);
  }
  FlipTopBits(data + at, size - at);
}

}  // namespace

bool WriteStoredPhoto(const std::string& path, TBuffData& photo) {
  FlipInWords(photo.data(), photo.size());
  return WriteWholeFile(path, photo.data(), photo.size()).Ok();
}

TBuffData ReadStoredPhoto(const std::string& path, TMessagePump& pump) {
  TBuffData photo = ReadWholeFile(path);
  // Flipped in chunks so that the pump's count stays one per byte without a call per byte.
  constexpr size_t kChunk = 64 * 1024;
  for (size_t done = 0; done < photo.size(); done += kChunk) {
    const size_t run = std::min(kChunk, photo.size() - done);
    pump.LetPendingMessagesRun(run);
    FlipInWords(photo.data() + done, run);
  }
  return photo;
}
