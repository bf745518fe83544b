/*
 * Opens a disk image file read-only through TWin32Api, learns its length once in the constructor,
 * and serves sector reads by seeking and then reading in pieces. Any failure while opening goes
 * through Fail, which keeps the system's message in Reason and closes the handle. After that,
 * GetVolumeGeometry gives zeros and ReadSectors returns false. A failed read keeps the handle open
 * and only sets Reason.
 */
#include "rawdisk/windows/ImageFileVolume.h"

#include <algorithm>

namespace {

constexpr int32_t kImageSectorSize = 512;
constexpr uint32_t kNoSize = 0xFFFFFFFF;
constexpr uint32_t kNoError = 0;
// ReadFile takes at most 4 GiB less one byte at once; reads go in pieces well below that.
constexpr int64_t kLargestRead = 64 * 1024 * 1024;

}  // namespace

TImageFileVolume::TImageFileVolume(TWin32Api& api, const std::string& path, int32_t sectorSize)
    : Api(api), SectorSize(sectorSize > 0 ? sectorSize : kImageSectorSize) {
  // Shared for writing too: an imaging program may still hold the file open.
  File = Api.CreateFileA(path.c_str(), Win32::GenericRead,
                         Win32::FileShareRead | Win32::FileShareWrite, Win32::OpenExisting,
                         Win32::FileAttributeNormal);
  if (File == Win32::InvalidHandleValue) {
    Fail();
    return;
  }
  uint32_t high = 0;
  const uint32_t low = Api.GetFileSize(File, &high);
  // 0xFFFFFFFF is also the low half of valid sizes such as 0x1FFFFFFFF, so only a nonzero last
  // error marks a failure.
  if (low == kNoSize && Api.GetLastError() != kNoError) {
    Fail();
    return;
  }
  // High 1 and low 0x200 give 4,294,967,808 bytes.
  TotalBytes = static_cast<int64_t>((uint64_t{high} << 32) | low);
}

TImageFileVolume::~TImageFileVolume() {
  if (File != Win32::InvalidHandleValue) Api.CloseHandle(File);
}

std::string TImageFileVolume::LastErrorText() {
  const uint32_t code = Api.GetLastError();
  const std::string message = Api.SystemErrorMessage(code);
  // With no message text, the numeric code is reported instead.
  return message.empty() ? "system error " + std::to_string(code) : message;
}

void TImageFileVolume::Fail() {
  Reason = LastErrorText();
  if (File != Win32::InvalidHandleValue) Api.CloseHandle(File);
  // Marked invalid so that the destructor and later calls see a closed volume and never close the
  // handle twice.
  File = Win32::InvalidHandleValue;
  TotalBytes = 0;
}

void TImageFileVolume::GetVolumeGeometry(const std::string& path, TVolumeGeometry& geometry) {
  if (path.empty()) return;
  geometry = TVolumeGeometry{};
  if (File == Win32::InvalidHandleValue) return;
  geometry.BytesPerSector = SectorSize;
  geometry.TotalBytes = TotalBytes;
}

bool TImageFileVolume::ReadSectors(TDriveNumber, uint32_t start, uint32_t count,
                                   uint8_t* destination) {
  if (File == Win32::InvalidHandleValue) return false;
  const int64_t position = static_cast<int64_t>(start) * SectorSize;
  const int64_t length = static_cast<int64_t>(count) * SectorSize;
  // Sector 8,388,608 at 512 bytes is position 4 GiB: high half 1, low half 0.
  int32_t high = static_cast<int32_t>(position >> 32);
  // A sector's position never has a low half of 0xFFFFFFFF: that value is a failure.
  if (Api.SetFilePointer(File, static_cast<int32_t>(position & 0xFFFFFFFF), &high,
                         Win32::FileBegin) == kNoSize) {
    Reason = LastErrorText();
    return false;
  }
  int64_t done = 0;
  while (done < length) {
    // A 100 MiB run goes as 64 MiB, then 36 MiB; each piece fits the 32-bit length that ReadFile
    // takes.
    const auto piece = static_cast<uint32_t>(std::min(length - done, kLargestRead));
    uint32_t got = 0;
    if (!Api.ReadFile(File, destination + done, piece, &got)) {
      Reason = LastErrorText();
      return false;
    }
    // Zero bytes means the end of the file; without this check the loop would never end.
    if (got == 0) {
      Reason = "the volume ends before the sectors asked for";
      return false;
    }
    done += got;
  }
  return true;
}
