#pragma once
// Decodes the photos that the scan is about to meet on a thread of their own, beside the
// scan and the card's reading: the decode that tells whether a photo is whole is then ready,
// or under way, when the scan comes to the photo. A decode's result depends on the photo's
// bytes alone, so a look made ahead and one made on the spot are the same, and the scan
// finds the same whichever it takes; when the scan comes to a photo whose look is still
// under way, it waits for it.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "scanner/DecodeCheck.h"

class TBreakLookAhead {
 public:
  // Photo bytes held at most, offered and not yet taken: the scan's memory stays bounded
  // whatever the photos' sizes.
  static constexpr int64_t kMostBytesHeld = int64_t{24} << 20;

  // `seamsTried`: as LocateBreak's `most`. One worker per processor core.
  explicit TBreakLookAhead(size_t seamsTried);
  ~TBreakLookAhead();
  TBreakLookAhead(const TBreakLookAhead&) = delete;
  TBreakLookAhead& operator=(const TBreakLookAhead&) = delete;

  bool HasRoomFor(int64_t bytes) const;
  // Queues the look at the photo whose bytes, from `offset` on, are `photo`; `boundaries`
  // as LocateBreak's.
  void Offer(int64_t offset, std::vector<uint8_t> photo, std::vector<int64_t> boundaries);
  // The look at the photo of `size` bytes at `offset`: waits for it when it is under way,
  // and none when it was not offered or not started yet (the caller decodes it itself).
  // Looks offered before `offset` are dropped: the scan has passed them.
  std::optional<TBreakLook> Take(int64_t offset, int64_t size);
  // The same, for a photo that the scan has not come to yet: the look stays for Take, and
  // the looks before it stay too.
  std::optional<TBreakLook> Peek(int64_t offset, int64_t size);

 private:
  struct TJob {
    std::vector<uint8_t> Photo;
    int64_t Size = 0;
    std::vector<int64_t> Boundaries;
    bool Started = false;
    bool Done = false;
    TBreakLook Look;
  };

  void Work();
  void DropBefore(int64_t offset);

  const size_t SeamsTried;
  mutable std::mutex Guard;
  std::condition_variable Changed;
  std::map<int64_t, TJob> Jobs;  // by the photo's offset
  int64_t BytesHeld = 0;
  bool Ending = false;
  std::vector<std::thread> Workers;
};
