/*
 * Serves a drive root to the disk buffer on Windows. GetVolumeGeometry checks the root's form and
 * the system family, then takes the free-space geometry; on the NT family it also opens the volume
 * device and puts the device's length into TotalBytes. ReadSectors hands each read to the raw
 * reader. Every failure leaves its words in Reason, which FailureReason returns, and a failed read
 * is worded from the reader's last system error or, when there is none, from its disk error code.
 */
#include "rawdisk/windows/WindowsVolume.h"

#include <cctype>
#include <cstring>

#include "rawdisk/windows/VolumeGeometry.h"
#include "rawdisk/windows/WinVersion.h"

namespace {

// "E:" and "E:\" both give "\\.\E:", because only the first two characters are kept.
std::string VolumeDevicePath(const std::string& driveRoot) {
  return "\\\\.\\" + driveRoot.substr(0, 2);
}

// Upper-case digits with no leading zeros; the do-while makes zero give "0" rather than an empty
// string. For example, 0x1F gives "1F".
std::string Hex(uint32_t value) {
  static const char Digits[] = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), Digits[value % 16]);
    value /= 16;
  } while (value != 0);
  return text;
}

}  // namespace

// Takes any letter in either case; "E:\x", "EE:" and "1:" are refused.
bool IsDriveRoot(const std::string& path) {
  return (path.size() == 2 || (path.size() == 3 && path[2] == '\\')) &&
         std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

TWindowsVolume::TWindowsVolume(TWin32Api& api, TRawDiskAccess& reader, const std::string& driveRoot)
    : Api(api), Reader(reader), DriveRoot(driveRoot) {}

std::string TWindowsVolume::SystemMessage(uint32_t errorCode) {
  const std::string message = Api.SystemErrorMessage(errorCode);
  // With no text from the system the code itself is given, so Reason is never left empty after a
  // failure.
  return message.empty() ? "system error " + std::to_string(errorCode) : message;
}

void TWindowsVolume::GetVolumeGeometry(const std::string& path, TVolumeGeometry& geometry) {
  // An empty path leaves both the geometry and Reason as they were.
  if (path.empty()) return;
  if (!IsDriveRoot(DriveRoot)) {
    geometry = TVolumeGeometry{};
    Reason = "not a drive; name its root, such as E:\\";
    return;
  }
  // Asked once, the family serves both the check here and the NT-only length step below.
  const std::string family = GetOSFamily(Api);
  if (family != "NT" && family != "9x") {
    geometry = TVolumeGeometry{};
    Reason = "this version of Windows offers no raw reads of a drive";
    return;
  }
  ::GetVolumeGeometry(Api, DriveRoot, geometry);
  // A sector size of zero or less means the free-space query failed; the reason comes from the
  // system's last error.
  if (geometry.BytesPerSector <= 0) {
    Reason = SystemMessage(Api.GetLastError());
    return;
  }
  // On NT, a volume that cannot be opened zeroes the geometry, with Reason already set by
  // LearnVolumeLength.
  if (family == "NT" && !LearnVolumeLength(geometry)) geometry = TVolumeGeometry{};
}

// Opens the volume as every read will, so that a volume that cannot be opened is told at
// once rather than scanned as zeros, and asks it for its length. False only when it cannot
// be opened; a system that does not tell the length leaves the geometry as it was.
bool TWindowsVolume::LearnVolumeLength(TVolumeGeometry& geometry) {
  const Win32::HANDLE_ volume =
      Api.CreateFileA(VolumeDevicePath(DriveRoot).c_str(), Win32::GenericRead,
                      Win32::FileShareRead | Win32::FileShareWrite, Win32::OpenExisting,
                      Win32::FileAttributeNormal);
  if (volume == Win32::InvalidHandleValue) {
    Reason = SystemMessage(Api.GetLastError());
    return false;
  }
  int64_t length = 0;  // GET_LENGTH_INFORMATION: one 64-bit length in bytes
  uint32_t returned = 0;
  // The length is taken only when the call succeeds, returns exactly eight bytes and covers at
  // least one sector; otherwise TotalBytes keeps the free-space figure.
  if (Api.DeviceIoControl(volume, Win32::IoctlDiskGetLengthInfo, nullptr, 0, &length, sizeof length,
                          &returned) &&
      returned == sizeof length && length >= geometry.BytesPerSector) {
    geometry.TotalBytes = length;
  }
  // Closed whether or not the length was learnt.
  Api.CloseHandle(volume);
  return true;
}

bool TWindowsVolume::ReadSectors(TDriveNumber drive, uint32_t start, uint32_t count,
                                 uint8_t* destination) {
  if (Reader.ReadSectors(drive, start, count, destination)) return true;
  // Reason changes only on failure, so a successful read leaves an earlier reason in place.
  Reason = ReadFailure();
  return false;
}

std::string TWindowsVolume::ReadFailure() {
  if (Reader.LastSystemError != 0) return SystemMessage(Reader.LastSystemError);
  switch (Reader.LastDiskError) {
    case DiskError::None:
      // A read with no system error and no disk error counts as a short read.
      return "the drive gave fewer bytes than asked for";
    case DiskError::DeviceIoControlFailed:
      return "the VWIN32 device refused the disk read";
    case DiskError::NotOn9x:
      return "the VWIN32 device exists only on Windows 95, 98 and ME";
    case DiskError::Vwin32OpenFailed:
      return "the VWIN32 device could not be opened";
    case DiskError::AddressBeyond32Bits:
      return "the memory to read into lies beyond what DOS disk reads can address";
    default:
      // Only the low byte is shown; for example, an error code of 0x15 gives "DOS disk read error
      // 15h".
      return "DOS disk read error " + Hex(Reader.LastDiskError & 0xFF) + "h";
  }
}
