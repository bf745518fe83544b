#pragma once
// A volume whose sectors are read from it once: what is read is also written to a file of
// the program's own, off the volume, and read back from there once its reader is through
// with the volume (ServeFromCopy): until then every read asks the volume itself, which is
// how a disk buffer tells that a card stopped answering (copying ahead aside, below). The
// search for photos in pieces reads parts of the card again and again once the card was
// walked; a card read at a card's speed, or a failing one that suffers from every read, is
// then spared all but the first. A sector whose read failed is not kept, and a copy that
// cannot be written (a full disk) is simply not kept on with: the card is read as before.
// Reads from several threads take turns.
//
// A card that reads slower than the scan works may also be copied ahead (CopyAhead): a
// thread of its own reads it from its start into the copy while the scan works, so that the
// card is never idle while the scan searches near a break, and the scan's reads of what it
// copied are served from the copy at once.

#include <atomic>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
  // Copies sectors [0, sectorCount) into the copy on a thread of its own, a piece at a time,
  // passing over what the copy holds, the scan's reads taking their turn between the pieces.
  // Until ServeFromCopy, what it copied serves the scan's reads. The first read that fails,
  // its own or the scan's, ends it for good and every read asks the volume again from then
  // on, as before: a failing card's areas are left to the disk buffer's careful reading, and
  // a card that stopped answering shows at the next read. Only the first call starts it.
  void CopyAhead(TDriveNumber drive, int64_t sectorCount);
  // Ends the copying ahead after its piece under way, for good: the scan is through with the
  // card.
  void EndCopyAhead();
  // Whether a read of the volume failed: the copying ahead then ends, if it has not.
  bool ReadHasFailed() const;
  // Sectors read back from the copy so far, and sectors the copy holds.
  int64_t SectorsReadFromCopy() const;
  int64_t SectorsKept() const;

 private:
  bool ReadFromCopy(uint32_t start, uint32_t count, uint8_t* destination);
  bool ReadThroughCopy(TDriveNumber drive, uint32_t start, uint32_t count, uint8_t* destination);
  bool ReadFromVolume(TDriveNumber drive, uint32_t start, uint32_t count, uint8_t* destination);
  void Keep(uint32_t start, uint32_t count, const uint8_t* sectors);
  void CopyPieces(TDriveNumber drive, int64_t sectorCount);
  bool CopyNextPiece(TDriveNumber drive, int64_t sectorCount, int64_t& next,
                     std::vector<uint8_t>& piece);
  bool ServesCopiedAhead() const { return CopyingAhead && !ReadFailed; }

  std::unique_ptr<TVolumeAccess> Volume;
  const std::string CopyPath;
  mutable std::mutex Turn;
  std::fstream Copy;
  bool Keeping = false;
  bool Serving = false;
  int64_t BytesPerSector = 0;
  TUnreadableRanges Kept;  // the sectors the copy holds, as ranges
  int64_t FromCopy = 0;
  bool CopyingAhead = false;
  bool ReadFailed = false;  // a read of the volume failed
  std::atomic<bool> CopyAsked{false};
  std::atomic<bool> EndCopying{false};
  std::atomic<int> ReadersWaiting{0};
  std::thread Copier;
};
