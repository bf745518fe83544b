#include "rawdisk/linux/LinuxVolume.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int32_t kImageSectorSize = 512;

std::string ErrnoText(int error) {
  return std::strerror(error);
}

}  // namespace

std::unique_ptr<TVolumeAccess> OpenVolumeAccess(const std::string& driveRoot,
                                                const TVolumeOptions& options) {
  return std::make_unique<TLinuxVolume>(driveRoot, options);
}

TLinuxVolume::TLinuxVolume(const std::string& path, const TVolumeOptions& options) {
  SectorSize = options.ImageSectorSize > 0 ? options.ImageSectorSize : kImageSectorSize;
  // Opened without waiting, so that a FIFO or a terminal given as the source is refused by
  // its type instead of hanging the program until something writes to it.
  Descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (Descriptor < 0) {
    Fail(ErrnoText(errno));
    return;
  }
  if (!LearnGeometry() || !ReadBlocking()) {
    ::close(Descriptor);
    Descriptor = -1;
  }
}

TLinuxVolume::TLinuxVolume(int descriptor, const TVolumeOptions& options) : Descriptor(descriptor) {
  SectorSize = options.ImageSectorSize > 0 ? options.ImageSectorSize : kImageSectorSize;
  if (!LearnGeometry()) {
    ::close(Descriptor);
    Descriptor = -1;
  }
}

TLinuxVolume::~TLinuxVolume() {
  if (Descriptor >= 0) ::close(Descriptor);
}

void TLinuxVolume::Fail(const std::string& reason) {
  Reason = reason;
  SectorSize = 0;
  TotalBytes = 0;
}

// A block device tells its own sector size and size; an image file has the size of the
// file and the sector size it was given.
bool TLinuxVolume::LearnGeometry() {
  struct stat status {};
  if (::fstat(Descriptor, &status) != 0) {
    Fail(ErrnoText(errno));
    return false;
  }
  if (S_ISREG(status.st_mode)) {
    TotalBytes = status.st_size;
    return true;
  }
  if (!S_ISBLK(status.st_mode)) {
    Fail("it is neither a block device nor a disk image file");
    return false;
  }
  int sectorSize = 0;
  uint64_t size = 0;
  if (::ioctl(Descriptor, BLKSSZGET, &sectorSize) != 0 ||
      ::ioctl(Descriptor, BLKGETSIZE64, &size) != 0) {
    Fail(ErrnoText(errno));
    return false;
  }
  SectorSize = sectorSize;
  TotalBytes = static_cast<int64_t>(size);
  return true;
}

// Reads of a block device or file wait for their data as usual once the type is known.
bool TLinuxVolume::ReadBlocking() {
  const int flags = ::fcntl(Descriptor, F_GETFL);
  if (flags < 0 || ::fcntl(Descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    Fail(ErrnoText(errno));
    return false;
  }
  return true;
}

void TLinuxVolume::GetVolumeGeometry(const std::string& path, TVolumeGeometry& geometry) {
  if (path.empty()) return;
  geometry = TVolumeGeometry{};
  geometry.BytesPerSector = SectorSize;
  geometry.TotalBytes = TotalBytes;
}

bool TLinuxVolume::ReadSectors(TDriveNumber, uint32_t start, uint32_t count, uint8_t* destination) {
  if (Descriptor < 0 || SectorSize <= 0) return false;
  const int64_t position = static_cast<int64_t>(start) * SectorSize;
  const int64_t length = static_cast<int64_t>(count) * SectorSize;
  int64_t done = 0;
  while (done < length) {
    const ssize_t got = ::pread(Descriptor, destination + done, static_cast<size_t>(length - done),
                                position + done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      Reason = ErrnoText(errno);
      return false;
    }
    if (got == 0) {
      Reason = "the volume ends before the sectors asked for";
      return false;
    }
    done += got;
  }
  return true;
}
