#pragma once
// Plain file reads and writes that loop over short transfers and interruptions.

#include <cstddef>
#include <cstdint>
#include <string>

#include "rawdisk/DiruruzuzError.h"
#include "rawdisk/VolumeAccess.h"

// A file that could not be read or written; the message names the file and the reason.
class EFileError : public EDiruruzuzError {
 public:
  using EDiruruzuzError::EDiruruzuzError;
};

// "Cannot write /photos/a.jpg: No space left on device"
std::string FileErrorText(const std::string& verb, const std::string& path, int error);

// Writes all `size` bytes to `descriptor`; false with errno set when it cannot.
bool WriteAll(int descriptor, const uint8_t* data, size_t size);

// The whole file; raises EFileError when it cannot be read.
TBuffData ReadWholeFile(const std::string& path);
