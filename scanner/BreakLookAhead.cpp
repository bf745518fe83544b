/*
 * Keeps offered photos in a map by offset under one mutex. Workers take the lowest-offset job not
 * yet started, decode it with the guard released, store the look and free the photo bytes. Take
 * and Peek wait on the shared condition variable until a started job is done; Take then erases it
 * and drops finished or unstarted jobs before its offset. BytesHeld sums the sizes of the jobs
 * still in the map, and HasRoomFor checks it against kMostBytesHeld.
 */
#include "scanner/BreakLookAhead.h"

#include <algorithm>

TBreakLookAhead::TBreakLookAhead(size_t seamsTried) : SeamsTried(seamsTried) {
  // hardware_concurrency may report 0; max keeps at least one worker.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned worker = 0; worker < cores; ++worker) Workers.emplace_back([this] { Work(); });
}

TBreakLookAhead::~TBreakLookAhead() {
  {
    const std::lock_guard<std::mutex> lock(Guard);
    // Set under the guard so that a worker cannot miss it between testing its predicate and
    // starting to wait.
    Ending = true;
  }
  Changed.notify_all();
  // Joining waits for decodes in progress, whose workers still refer to jobs in the map.
  for (std::thread& worker : Workers) worker.join();
}

bool TBreakLookAhead::HasRoomFor(int64_t bytes) const {
  const std::lock_guard<std::mutex> lock(Guard);
  return BytesHeld + bytes <= kMostBytesHeld;
}

void TBreakLookAhead::Offer(int64_t offset, std::vector<uint8_t> photo,
                            std::vector<int64_t> boundaries) {
  {
    const std::lock_guard<std::mutex> lock(Guard);
    // An offset already queued keeps its first photo; the new bytes are dropped and not counted.
    if (Jobs.count(offset) > 0) return;
    TJob& job = Jobs[offset];
    job.Size = static_cast<int64_t>(photo.size());
    job.Photo = std::move(photo);
    job.Boundaries = std::move(boundaries);
    BytesHeld += job.Size;
  }
  Changed.notify_all();
}

std::optional<TBreakLook> TBreakLookAhead::Take(int64_t offset, int64_t size) {
  std::unique_lock<std::mutex> lock(Guard);
  DropBefore(offset);
  const auto found = Jobs.find(offset);
  if (found == Jobs.end()) return std::nullopt;
  TJob& job = found->second;
  std::optional<TBreakLook> look;
  // A started job of another size is still waited for before it is erased: its worker writes into
  // the job after decoding. An unstarted job is erased at once, so no worker picks it up.
  if (job.Started && job.Size == size) {
    Changed.wait(lock, [&job] { return job.Done; });
    look = job.Look;
  } else if (job.Started) {
    Changed.wait(lock, [&job] { return job.Done; });
  }
  BytesHeld -= job.Size;
  Jobs.erase(found);
  return look;
}

std::optional<TBreakLook> TBreakLookAhead::Peek(int64_t offset, int64_t size) {
  std::unique_lock<std::mutex> lock(Guard);
  const auto found = Jobs.find(offset);
  // Returns at once, without waiting, when the job is absent, not started or of another size; the
  // job stays in every case.
  if (found == Jobs.end() || !found->second.Started || found->second.Size != size) {
    return std::nullopt;
  }
  TJob& job = found->second;
  Changed.wait(lock, [&job] { return job.Done; });
  return job.Look;
}

// Looks under way are left to their worker, which drops them when done.
void TBreakLookAhead::DropBefore(int64_t offset) {
  // The map is ordered by offset, so the loop stops at the first job at or past `offset`.
  for (auto job = Jobs.begin(); job != Jobs.end() && job->first < offset;) {
    if (job->second.Started && !job->second.Done) {
      ++job;
      continue;
    }
    BytesHeld -= job->second.Size;
    job = Jobs.erase(job);
  }
}

// Takes the queued photos first first, decodes each without holding the guard.
void TBreakLookAhead::Work() {
  std::unique_lock<std::mutex> lock(Guard);
  for (;;) {
    auto next = Jobs.begin();
    // The predicate searches from the start on every wake, so a lower offset offered later is
    // taken before higher ones already queued.
    Changed.wait(lock, [&] {
      next = Jobs.begin();
      while (next != Jobs.end() && next->second.Started) ++next;
      return Ending || next != Jobs.end();
    });
    // Ending is tested first: unstarted jobs are left undecoded.
    if (Ending) return;
    TJob& job = next->second;
    job.Started = true;
    lock.unlock();
    // `job` stays valid while the guard is released: map nodes do not move, and no erase touches a
    // started job that is not done.
    TBreakLook look = LocateBreak(job.Photo.data(), job.Photo.size(), job.Boundaries, SeamsTried);
    lock.lock();
    job.Look = std::move(look);
    job.Done = true;
    job.Photo = {};
    Changed.notify_all();
  }
}
