#pragma once
// The card the finds were carved from, opened again read-only: a find whose temporary file
// could not be stored whole (a full temporary folder) still lies on the card, at its offset.

#include <memory>
#include <string>

#include "rawdisk/DiskBuffer.h"
#include "scanner/RecoveredFiles.h"

class TCardReader {
 public:
  // Opens `driveRoot` read-only with the platform's road; a card that is gone or cannot be
  // read gives a reader that reads nothing.
  explicit TCardReader(const std::string& driveRoot, int32_t imageSectorSize = 0);
  // Reads through `volume` (an image in memory, a failing card in a test).
  TCardReader(const std::string& driveRoot, std::unique_ptr<TVolumeAccess> volume);
  ~TCardReader();

  // The find's Size bytes from its Offset. False when the card cannot give every one of them
  // or they are not a photo from its start marker to its end marker: another card in the
  // reader, sectors that cannot be read.
  bool ReadFind(const TRecoveredFile& find, TBuffData& photo);

 private:
  void Open(const std::string& driveRoot, std::unique_ptr<TVolumeAccess> volume);

  std::unique_ptr<TDiskBuffer> Buffer;
};
