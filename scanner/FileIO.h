#pragma once
// Whole-file reads for the store and the recovery writer, and the error they raise.

#include <string>

#include "rawdisk/DiruruzuzError.h"
#include "rawdisk/VolumeAccess.h"
#include "scanner/PlatformFiles.h"

// A file that could not be read or written; the message names the file and the reason.
class EFileError : public EDiruruzuzError {
 public:
  using EDiruruzuzError::EDiruruzuzError;
};

// "Cannot write /photos/a.jpg: No space left on device"
std::string FileErrorText(const std::string& verb, const std::string& path,
                          const std::string& reason);

// Raises EFileError(FileErrorText(verb, path, ...)) unless `status` is a success.
void ThrowUnlessOk(const TFileStatus& status, const std::string& verb, const std::string& path);

// The whole file; raises EFileError when it cannot be read.
TBuffData ReadWholeFile(const std::string& path);
