#pragma once
// A find's temporary file: the photo in its stored form (scanner/StoredForm.h).

#include <cstddef>
#include <cstdint>
#include <string>

#include "rawdisk/VolumeAccess.h"
#include "scanner/ScanHost.h"
#include "scanner/StoredForm.h"

// Writes `photo` in its stored form to a new or truncated file at `path`, never through a
// link at that name. True only when every byte was written and the file closed cleanly.
// The bytes of `photo` are flipped in place.
bool WriteStoredPhoto(const std::string& path, TBuffData& photo);

// Reads a temporary file back into the photo's own bytes, letting `pump` run once per
// byte transformed. Raises EFileError naming the file when it cannot be read.
TBuffData ReadStoredPhoto(const std::string& path, TMessagePump& pump);
