#include "scanner/CardReader.h"

#include "rawdisk/OpenVolume.h"

namespace {

// A find reaches past this only when the card is not the one it was carved from.
constexpr uint32_t kReadWindow = 1 << 20;

bool IsWholePhoto(const TBuffData& bytes) {
  const size_t size = bytes.size();
  return size >= 4 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[size - 2] == 0xFF &&
         bytes[size - 1] == 0xD9;
}

}  // namespace

TCardReader::TCardReader(const std::string& driveRoot, int32_t imageSectorSize) {
  try {
    Open(driveRoot, OpenVolumeAccess(driveRoot, TVolumeOptions{imageSectorSize}));
  } catch (const EDiruruzuzError&) {
    Buffer.reset();
  }
}

TCardReader::TCardReader(const std::string& driveRoot, std::unique_ptr<TVolumeAccess> volume) {
  try {
    Open(driveRoot, std::move(volume));
  } catch (const EDiruruzuzError&) {
    Buffer.reset();
  }
}

TCardReader::~TCardReader() = default;

void TCardReader::Open(const std::string& driveRoot, std::unique_ptr<TVolumeAccess> volume) {
  Buffer = std::make_unique<TDiskBuffer>(driveRoot, kReadWindow, std::move(volume));
}

bool TCardReader::ReadFind(const TRecoveredFile& find, TBuffData& photo) {
  if (!Buffer) return false;
  const int64_t unreadableBefore = Buffer->GetUnreadableSectors();
  TBuffData bytes;
  try {
    Buffer->ReadBytes(find.Size, bytes, find.Offset);
  } catch (const EDiruruzuzError&) {
    return false;
  }
  if (bytes.size() != find.Size || Buffer->GetUnreadableSectors() != unreadableBefore ||
      !IsWholePhoto(bytes)) {
    return false;
  }
  photo = std::move(bytes);
  return true;
}
