/*
 * Runs a pool of worker threads that take find indexes from FQueued, decode each one outside
 * FMutex with shares of FDecoding, and file the result in FKept by page. Show, Pass and
 * HoldNeighbours decide what is queued, and LetGoFarPages trims the kept pages after each keep or
 * change of settings. FGeneration, raised by Reset, tells a worker whether its finished decode
 * still belongs to the current pictures. FFinished wakes ShowAndWait and Idle callers, and
 * SlotReady tells the face.
 */
#include "picture/ThumbnailPages.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "picture/PhotoPage.h"

namespace {

constexpr size_t kPage = kPhotosPerPage;

unsigned WorkerCount(unsigned asked) {
  if (asked > 0) return asked;
  // For example, 16 processors give 8 workers and 1 processor gives 2.
  return std::clamp(std::thread::hardware_concurrency(), 2u, unsigned{kPhotosPerPage});
}

size_t BytesOf(const TThumbnailRef& thumbnail) {
  // Counts the vector's capacity, not its size, since that is what the thumbnail holds.
  return thumbnail ? sizeof(TThumbnail) + thumbnail->Rgb.capacity() : 0;
}

size_t Distance(size_t a, size_t b) {
  return a > b ? a - b : b - a;
}

}  // namespace

TThumbnailPages::TThumbnailPages(TThumbnailPagesSettings settings)
    : FSettings(std::move(settings)),
      FDecoding(kPageMemoryBudget - std::min(FSettings.KeepBudget, kPageMemoryBudget / 2)) {
  FSettings.KeepBudget = kPageMemoryBudget - FDecoding.Budget();
  FSettings.KeptPages = std::max<size_t>(FSettings.KeptPages, 1);
  try {
    FErrorThumbnail = Finished(FSettings.ErrorPicture.Decode(FSettings.MinWidth, FSettings.MinHeight));
  } catch (const std::exception&) {
    // No error picture to show: a photo that cannot be decoded shows nothing.
  }
  const unsigned workers = WorkerCount(FSettings.Workers);
  // Workers start only after FErrorThumbnail is set, because Make reads it without the lock.
  for (unsigned i = 0; i < workers; ++i) FWorkers.emplace_back([this] { Work(); });
}

TThumbnailPages::~TThumbnailPages() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FStopping = true;
    // Running decodes are not stopped; join waits for them to finish, and their workers then see
    // FStopping.
    FQueued.clear();
  }
  FWork.notify_all();
  for (std::thread& worker : FWorkers) worker.join();
}

void TThumbnailPages::Reset(std::vector<TJPEGImage> pictures) {
  std::lock_guard<std::mutex> lock(FMutex);
  ++FGeneration;
  FPictures = std::move(pictures);
  FQueued.clear();
  // FRunning is emptied so the new pictures' finds can be queued even while old decodes of the
  // same index still run; those still count in FRunningJobs.
  FRunning.clear();
  FKept.clear();
  FKeptBytes = 0;
  FPageOnShow = 0;
  FDecodes.assign(FPictures.size(), 0);
  FDecodeTotal = 0;
}

TPageThumbnails TThumbnailPages::Ready(size_t page) const {
  std::lock_guard<std::mutex> lock(FMutex);
  return ReadyLocked(page);
}

void TThumbnailPages::Show(size_t page) {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FPageOnShow = page;
    FQueued.clear();
    QueueMissing(page);
    // The next page first: the user is more likely to go on than back.
    const size_t around = FNeighboursHeld ? 0 : FSettings.PagesAround;
    for (size_t step = 1; step <= around; ++step) {
      QueueMissing(page + step);
      // The check keeps page - step from wrapping below page 0.
      if (page >= step) QueueMissing(page - step);
    }
    LetGoFarPages();
  }
  FWork.notify_all();
}

TPageThumbnails TThumbnailPages::ShowAndWait(size_t page) {
  Show(page);
  std::unique_lock<std::mutex> lock(FMutex);
  FFinished.wait(lock, [&] { return AllReady(page); });
  return ReadyLocked(page);
}

void TThumbnailPages::Pass(size_t page) {
  std::lock_guard<std::mutex> lock(FMutex);
  FPageOnShow = page;
  FQueued.clear();
}

void TThumbnailPages::SetPrefetch(size_t pagesAround, size_t keptPages) {
  std::lock_guard<std::mutex> lock(FMutex);
  FSettings.PagesAround = pagesAround;
  FSettings.KeptPages = std::max<size_t>(keptPages, 1);
  LetGoFarPages();
}

void TThumbnailPages::HoldNeighbours() {
  std::lock_guard<std::mutex> lock(FMutex);
  FNeighboursHeld = true;
  const size_t first = FPageOnShow * kPage;
  // One unsigned comparison covers both sides: with first 16, find 10 wraps to a huge value and is
  // dropped, while find 20 gives 4 and stays.
  std::erase_if(FQueued, [&](size_t find) { return find - first >= kPage; });  // off the page
}

void TThumbnailPages::ResumeNeighbours() {
  size_t page = 0;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FNeighboursHeld = false;
    page = FPageOnShow;
  }
  Show(page);
}

bool TThumbnailPages::Idle() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FQueued.empty() && FRunningJobs == 0;
}

size_t TThumbnailPages::DecodesOf(size_t find) const {
  std::lock_guard<std::mutex> lock(FMutex);
  return find < FDecodes.size() ? FDecodes[find] : 0;
}

size_t TThumbnailPages::Decodes() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FDecodeTotal;
}

size_t TThumbnailPages::KeptBytes() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FKeptBytes;
}

std::vector<size_t> TThumbnailPages::KeptPages() const {
  std::lock_guard<std::mutex> lock(FMutex);
  std::vector<size_t> pages;
  for (const auto& [page, thumbnails] : FKept) pages.push_back(page);
  return pages;
}

void TThumbnailPages::Work() {
  std::unique_lock<std::mutex> lock(FMutex);
  for (;;) {
    FWork.wait(lock, [&] { return FStopping || !FQueued.empty(); });
    if (FStopping) return;
    const size_t find = FQueued.front();
    FQueued.pop_front();
    const uint64_t generation = FGeneration;
    // A copy: Reset may replace the pictures while this one decodes.
    const TJPEGImage picture = FPictures[find];
    FRunning.insert(find);
    ++FRunningJobs;
    // Counted when started, so a decode later thrown away by Reset still counts.
    ++FDecodes[find];
    ++FDecodeTotal;
    lock.unlock();

    TThumbnail thumbnail = Make(picture);

    lock.lock();
    --FRunningJobs;
    const bool current = generation == FGeneration;
    if (current) {
      // A stale result must not erase the find from FRunning, which may now hold a new decode of
      // the same index.
      FRunning.erase(find);
      Keep(find, std::move(thumbnail));
    }
    FFinished.notify_all();
    if (current && FSettings.SlotReady) {
      // The listener is copied under the lock and called without it, so it may call Ready or Show,
      // which take FMutex.
      const auto slotReady = FSettings.SlotReady;
      lock.unlock();
      slotReady(find / kPage);
      lock.lock();
    }
  }
}

TThumbnail TThumbnailPages::Finished(const TDecodedPicture& decoded) const {
  if (FSettings.Finish) return FSettings.Finish(decoded);
  return TThumbnail{decoded.Width, decoded.Height, decoded.Rgb};
}

// Whatever goes wrong with one photo (no picture, a file gone, too large, out of memory)
// shows the error picture in its slot; a waiting page never waits in vain.
TThumbnail TThumbnailPages::Make(const TJPEGImage& picture) {
  try {
    return Finished(picture.Decode(FSettings.MinWidth, FSettings.MinHeight, FDecoding));
  } catch (...) {
  }
  try {
    // Copying the error picture can itself throw when memory runs out; the slot then gets an empty
    // thumbnail.
    return FErrorThumbnail;
  } catch (...) {
    return {};
  }
}

size_t TThumbnailPages::FindsOn(size_t page) const {
  // With 20 pictures, pages 0 to 2 exist and page 2 has min(8, 4) = 4 finds; with 16, page 2
  // passes the test but has 16 - 16 = 0.
  if (page >= FPictures.size() / kPage + 1) return 0;
  return std::min(kPage, FPictures.size() - page * kPage);
}

bool TThumbnailPages::IsReady(size_t find) const {
  const auto kept = FKept.find(find / kPage);
  return kept != FKept.end() && kept->second[find % kPage] != nullptr;
}

bool TThumbnailPages::AllReady(size_t page) const {
  for (size_t slot = 0; slot < FindsOn(page); ++slot)
    if (!IsReady(page * kPage + slot)) return false;
  return true;
}

void TThumbnailPages::QueueMissing(size_t page) {
  for (size_t slot = 0; slot < FindsOn(page); ++slot) {
    const size_t find = page * kPage + slot;
    // A find already being decoded for this generation is not queued twice.
    if (!IsReady(find) && FRunning.count(find) == 0) FQueued.push_back(find);
  }
}

void TThumbnailPages::Keep(size_t find, TThumbnail thumbnail) {
  const size_t page = find / kPage;
  auto& slots = FKept[page];
  slots.resize(FindsOn(page));
  auto kept = std::make_shared<const TThumbnail>(std::move(thumbnail));
  // Adding before subtracting keeps the unsigned total from wrapping when a slot is replaced.
  FKeptBytes += BytesOf(kept);
  FKeptBytes -= BytesOf(slots[find % kPage]);
  slots[find % kPage] = std::move(kept);
  LetGoFarPages();
}

// Farthest from the page on show first, the earlier of two as far; never the page on show.
void TThumbnailPages::LetGoFarPages() {
  while (FKept.size() > FSettings.KeptPages || FKeptBytes > FSettings.KeepBudget) {
    auto farthest = FKept.end();
    for (auto page = FKept.begin(); page != FKept.end(); ++page) {
      if (page->first == FPageOnShow) continue;
      if (farthest == FKept.end() ||
          Distance(page->first, FPageOnShow) > Distance(farthest->first, FPageOnShow))
        farthest = page;
    }
    // Only the page on show is left, so the limits may stay exceeded.
    if (farthest == FKept.end()) return;
    for (const TThumbnailRef& thumbnail : farthest->second) FKeptBytes -= BytesOf(thumbnail);
    FKept.erase(farthest);
  }
}

TPageThumbnails TThumbnailPages::ReadyLocked(size_t page) const {
  TPageThumbnails ready(FindsOn(page));
  const auto kept = FKept.find(page);
  // Kept slots were sized by FindsOn when kept, and Reset empties FKept, so they fit the vector
  // made here.
  if (kept != FKept.end()) std::copy(kept->second.begin(), kept->second.end(), ready.begin());
  return ready;
}
