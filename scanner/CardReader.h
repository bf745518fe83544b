#pragma once
// The card the finds were carved from, read again read-only: a find whose temporary file
// could not be stored whole (a full temporary folder) still lies on the card, at its offset.

#include <functional>
#include <memory>
#include <string>

#include "rawdisk/VolumeAccess.h"
#include "scanner/RecoveredFiles.h"

class TCardReader {
 public:
  // How the card is opened; called again for every read, so that nothing read earlier is
  // served for a card that has gone meanwhile.
  using TOpener = std::function<std::unique_ptr<TVolumeAccess>()>;

  // Reads `driveRoot` through the platform's read-only road.
  explicit TCardReader(const std::string& driveRoot, int32_t imageSectorSize = 0);
  // Reads through the volumes `open` gives (an image in memory, a failing card in a test).
  TCardReader(const std::string& driveRoot, TOpener open);

  // The find's Size bytes from its Offset, or from its Pieces in their order. False when the card cannot give every one of them
  // or they are not a photo from its start marker to its end marker: the card is gone,
  // another card is in the reader, sectors cannot be read.
  bool ReadFind(const TRecoveredFile& find, TBuffData& photo) const;

 private:
  std::string DriveRoot;
  TOpener Open;
};
