#pragma once
// A volume that passes every call on to another one and watches its reads: how many bytes,
// from which thread, whether one is under way; and that can serve them no faster than a
// fixed rate, as a card on a slow bus does (each read costs its own length at that rate,
// whatever the system could have read ahead). Its figures may be read from any thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "rawdisk/VolumeAccess.h"

namespace fixtures {

struct TWatchedRead {
  uint32_t Start = 0;
  uint32_t Count = 0;
  bool Read = false;
  std::thread::id Thread;
};

class TWatchedVolume : public TVolumeAccess {
 public:
  // A `bytesPerSecond` of 0 serves the reads as fast as `inner` does.
  explicit TWatchedVolume(std::unique_ptr<TVolumeAccess> inner, double bytesPerSecond = 0)
      : Inner(std::move(inner)), BytesPerSecond(bytesPerSecond) {}

  void GetVolumeGeometry(const std::string& path, TVolumeGeometry& geometry) override {
    Inner->GetVolumeGeometry(path, geometry);
    SectorSize = geometry.BytesPerSector;
  }

  bool ReadSectors(TDriveNumber drive, uint32_t start, uint32_t count,
                   uint8_t* destination) override {
    const auto started = std::chrono::steady_clock::now();
    if (++UnderWay > 1) Overlapped = true;
    const bool read = Inner->ReadSectors(drive, start, count, destination);
    const int64_t bytes = int64_t{count} * SectorSize;
    if (BytesPerSecond > 0) {
      const auto due = started + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::duration<double>(bytes / BytesPerSecond));
      std::this_thread::sleep_until(due);
      LateNanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now() - due)
                             .count();
    }
    BytesRead += bytes;
    --UnderWay;
    {
      const std::lock_guard<std::mutex> lock(Guard);
      Log.push_back({start, count, read, std::this_thread::get_id()});
    }
    Changed.notify_all();
    return read;
  }

  std::string FailureReason() const override { return Inner->FailureReason(); }

  std::vector<TWatchedRead> Reads() const {
    const std::lock_guard<std::mutex> lock(Guard);
    return Log;
  }

  // Waits until `count` reads have ended, for at most `limit`; false when they have not.
  bool WaitForReads(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(Guard);
    return Changed.wait_for(lock, limit, [&] { return Log.size() >= count; });
  }

  std::atomic<int64_t> BytesRead{0};
  // How much later than the rate the reads ended, in all: the sleeps' own lateness on a
  // busy machine.
  std::atomic<int64_t> LateNanoseconds{0};
  std::atomic<int> UnderWay{0};
  // Two reads were ever under way at once: the volume was called from two threads at once.
  std::atomic<bool> Overlapped{false};

 private:
  std::unique_ptr<TVolumeAccess> Inner;
  double BytesPerSecond;
  int32_t SectorSize = 0;
  mutable std::mutex Guard;
  std::condition_variable Changed;
  std::vector<TWatchedRead> Log;
};

// Hands a volume that its owner keeps to one that takes ownership (a disk buffer), so that
// the volume can still be looked at once the buffer has gone.
class TLentVolume : public TVolumeAccess {
 public:
  explicit TLentVolume(TVolumeAccess& volume) : Volume(volume) {}
  void GetVolumeGeometry(const std::string& path, TVolumeGeometry& geometry) override {
    Volume.GetVolumeGeometry(path, geometry);
  }
  bool ReadSectors(TDriveNumber drive, uint32_t start, uint32_t count,
                   uint8_t* destination) override {
    return Volume.ReadSectors(drive, start, count, destination);
  }
  std::string FailureReason() const override { return Volume.FailureReason(); }

 private:
  TVolumeAccess& Volume;
};

}  // namespace fixtures
