/*
 * Reads a find back from the card. Each call opens a fresh volume through the opener and reads the
 * find's bytes through a disk buffer, piece by piece. The bytes are accepted only when no sector
 * failed, their count equals the find's Size, and they begin with FF D8 and end with FF D9.
 */
#include "scanner/CardReader.h"

#include "rawdisk/DiskBuffer.h"
#include "rawdisk/OpenVolume.h"

namespace {

// The buffer's window is twice this; a find is read through it window by window.
constexpr uint32_t kReadWindow = 64 * 1024;

bool IsWholePhoto(const TBuffData& bytes) {
  const size_t size = bytes.size();
  // Needs four bytes at least, so that the start and end markers cannot overlap; FF D8 FF D9 is
  // the smallest photo accepted.
  return size >= 4 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[size - 2] == 0xFF &&
         bytes[size - 1] == 0xD9;
}

}  // namespace

TCardReader::TCardReader(const std::string& driveRoot, int32_t imageSectorSize)
    : DriveRoot(driveRoot), Open([driveRoot, imageSectorSize] {
        // The drive root and sector size are captured by value, so the opener outlives the
        // constructor's arguments.
        return OpenVolumeAccess(driveRoot, TVolumeOptions{imageSectorSize});
      }) {}

TCardReader::TCardReader(const std::string& driveRoot, TOpener open)
    : DriveRoot(driveRoot), Open(std::move(open)) {}

bool TCardReader::ReadFind(const TRecoveredFile& find, TBuffData& photo) const {
  TBuffData bytes;
  try {
    std::unique_ptr<TVolumeAccess> volume = Open();
    // An opener that gives no volume counts as a card that cannot be read.
    if (!volume) return false;
    TDiskBuffer card(DriveRoot, kReadWindow, std::move(volume));
    // A photo put together from pieces is read piece by piece, in their order.
    const std::vector<TPiece> pieces =
        find.Pieces.empty() ? std::vector<TPiece>{{find.Offset, find.Size}} : find.Pieces;
    for (const TPiece& piece : pieces) {
      TBuffData run;
      card.ReadBytes(static_cast<uint32_t>(piece.Length), run, piece.Offset);
      bytes.insert(bytes.end(), run.begin(), run.end());
    }
    // Sectors that could not be read do not end the read; they are counted, and any one of them
    // refuses the find.
    if (card.GetUnreadableSectors() > 0) return false;
  } catch (const EDiruruzuzError&) {
    return false;
  }
  // On every failure `photo` is left as it was.
  if (bytes.size() != find.Size || !IsWholePhoto(bytes)) return false;
  photo = std::move(bytes);
  return true;
}
