#pragma once
// A volume whose sectors are read from it once: what is read is also written to a file of
// the program's own, off the volume, and read back from there once its reader is through
// with the volume (ServeFromCopy): until then every read asks the volume itself, which is
// how a disk buffer tells that a card stopped answering. The
// search for photos in pieces reads parts of the card again and again once the card was
// walked; a card read at a card's speed, or a failing one that suffers from every read, is
// then spared all but the first. A sector whose read failed is not kept, and a copy that
// cannot be written (a full disk) is simply not kept on with: the card is read as before.
// Reads from several threads take turns.

#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "rawdisk/UnreadableRanges.h"
#include "rawdisk/VolumeAccess.h"

class TCopyKeepingVolume final : public TVolumeAccess {
 public:
  // The copy is the new file `copyPath`, removed again when this volume is destroyed.
  TCopyKeepingVolume(std::unique_ptr<TVolumeAccess> volume, std::string copyPath);
  ~TCopyKeepingVolume() override;

  // The sector size is learned here: without one, nothing is kept.
  void GetVolumeGeometry(const std::string& path, TVolumeGeometry& geometry) override;
  bool ReadSectors(TDriveNumber drive, uint32_t start, uint32_t count,
                   uint8_t* destination) override;
  std::string FailureReason() const override;

  // From now on, sectors the copy holds are read from it.
  void ServeFromCopy();
  // Sectors read back from the copy so far.
  int64_t SectorsReadFromCopy() const;

 private:
  bool ReadFromCopy(uint32_t start, uint32_t count, uint8_t* destination);
  void Keep(uint32_t start, uint32_t count, const uint8_t* sectors);

  std::unique_ptr<TVolumeAccess> Volume;
  const std::string CopyPath;
  mutable std::mutex Turn;
  std::fstream Copy;
  bool Keeping = false;
  bool Serving = false;
  int64_t BytesPerSector = 0;
  TUnreadableRanges Kept;  // the sectors the copy holds, as ranges
  int64_t FromCopy = 0;
};
