#pragma once
// Writing one find back out as a JPEG file in the destination folder, byte for byte as it
// lay on the card. Shared by the wizard's recovery and the headless tool.

#include <cstddef>
#include <string>

#include "scanner/RecoveredFiles.h"
#include "scanner/ScanHost.h"

struct TRecoveredPhoto {
  std::string Path;   // where the photo was written
  bool Whole = true;  // false when the find's temporary file was not stored whole
};

// destination + separator + "RECOVEREDPHOTO" + index + ".jpg"
std::string RecoveredPhotoName(const std::string& destination, size_t index);

// Writes find `index` under RecoveredPhotoName, or, when a different file already has that
// name, under the first free "RECOVEREDPHOTO<index> (n).jpg"; a file with the very same
// bytes is replaced. The photo appears under its name only once it is written whole, so a
// failed write (a full disk) leaves no partial photo behind. Raises EFileError naming the
// file and the reason.
TRecoveredPhoto RecoverPhoto(const TRecoveredFile& find, size_t index,
                             const std::string& destination, TMessagePump& pump);
