#pragma once
// The stored form of a find in its temporary file: every byte of the photo with its top
// bit flipped (XOR 0x80), no header, no trailer. The transform is its own inverse.

#include <cstddef>
#include <cstdint>
#include <string>

#include "rawdisk/VolumeAccess.h"
#include "scanner/ScanHost.h"

inline void FlipTopBits(uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) data[i] ^= 0x80;
}

// Writes `photo` in its stored form to a new or truncated file at `path`, never through a
// link at that name. True only when every byte was written and the file closed cleanly.
// The bytes of `photo` are flipped in place.
bool WriteStoredPhoto(const std::string& path, TBuffData& photo);

// Reads a temporary file back into the photo's own bytes, letting `pump` run once per
// byte transformed. Raises EFileError naming the file when it cannot be read.
TBuffData ReadStoredPhoto(const std::string& path, TMessagePump& pump);
