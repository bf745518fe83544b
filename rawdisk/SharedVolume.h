#pragma once
// One open volume read through one disk buffer after another: a card that the system opened
// on the user's behalf is read again through that same descriptor, since the user may not
// open it alone. Reads from several threads take turns.

#include <memory>
#include <mutex>
#include <string>

#include "rawdisk/VolumeAccess.h"

class TSharedVolume final : public TVolumeAccess {
 public:
  explicit TSharedVolume(std::shared_ptr<TVolumeAccess> volume) : Volume(std::move(volume)) {}

  void GetVolumeGeometry(const std::string& path, TVolumeGeometry& geometry) override {
    const std::lock_guard<std::mutex> turn(Turn());
    Volume->GetVolumeGeometry(path, geometry);
  }

  bool ReadSectors(TDriveNumber drive, uint32_t start, uint32_t count,
                   uint8_t* destination) override {
    const std::lock_guard<std::mutex> turn(Turn());
    return Volume->ReadSectors(drive, start, count, destination);
  }

  std::string FailureReason() const override {
    const std::lock_guard<std::mutex> turn(Turn());
    return Volume->FailureReason();
  }

 private:
  // One lock for every sharer of every volume: the reads are few and never at once in bulk.
  static std::mutex& Turn() {
    static std::mutex turn;
    return turn;
  }

  std::shared_ptr<TVolumeAccess> Volume;
};
