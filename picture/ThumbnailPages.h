// TThumbnailPages: the thumbnails of the photo page, decoded a page ahead.
//
// While a page is on show, its neighbours (the next page first, then the previous one) are
// decoded at thumbnail scale on worker threads and a few decoded pages are kept, so that
// turning to a neighbour shows its thumbnails at once and only what is not ready yet is
// decoded. Pages are numbered from 0; page p holds finds p * kPhotosPerPage onwards, slot s
// of it find p * kPhotosPerPage + s.
//
// Memory: the page memory budget (kPageMemoryBudget) is shared between the decodes in
// flight, which take their shares of TPageMemory as a single page's decodes always did,
// and the finished thumbnails kept, which may hold at most KeepBudget of it. Pages farthest
// from the page on show are dropped first; the page on show is never dropped.
//
// Leaving a page drops the decodes queued for pages that are no longer near the page on
// show; a decode already running finishes and is kept only if its page still is near.
// Passing over pages (a fast drag of the slider) queues nothing at all.
//
// A photo that cannot be decoded (no picture, a file gone since the scan, too large for
// the page's memory) becomes the error picture, exactly as the page on show would make it.
//
// No toolkit in it: a face gives the finishing step that turns a decoded picture into what
// it shows (the Qt face stretches it to its image's size) and learns of finished slots
// through a listener called on a worker thread, from which it posts to its own thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "picture/JPEGImage.h"
#include "picture/PageMemory.h"

// A thumbnail as the face shows it: Width * Height * 3 bytes, red, green, blue, rows from
// the top. Empty when neither the photo nor the error picture could be decoded.
struct TThumbnail {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Rgb;
};

using TThumbnailRef = std::shared_ptr<const TThumbnail>;

// What is ready of one page: one entry per find on it (none for a page past the last
// find), null where the thumbnail is not decoded yet.
using TPageThumbnails = std::vector<TThumbnailRef>;

struct TThumbnailPagesSettings {
  // The box a thumbnail's decode must cover; libjpeg picks the smallest scale that does.
  int MinWidth = 1;
  int MinHeight = 1;
  // Decoded picture to thumbnail. Runs on the workers, several at a time: it must touch
  // nothing but its argument. Left empty, the decoded picture's pixels are kept as they are.
  std::function<TThumbnail(const TDecodedPicture&)> Finish;
  // Shown for a photo that cannot be decoded.
  TJPEGImage ErrorPicture;
  // Finished thumbnails kept, in bytes; the rest of the page memory budget is for decoding.
  size_t KeepBudget = size_t{16} << 20;
  // Pages kept at most, the page on show among them.
  size_t KeptPages = 5;
  // Pages decoded ahead on each side of the page on show; 0 decodes only the page on show.
  size_t PagesAround = 1;
  // Decoding threads; 0 takes one per processor, at least 2 and at most a page's photos.
  unsigned Workers = 0;
  // Called on a worker thread each time a thumbnail of `page` is ready, outside any lock.
  std::function<void(size_t page)> SlotReady;
};

class TThumbnailPages {
 public:
  explicit TThumbnailPages(TThumbnailPagesSettings settings);
  // Waits for the decodes running; the queued ones are dropped.
  ~TThumbnailPages();
  TThumbnailPages(const TThumbnailPages&) = delete;
  TThumbnailPages& operator=(const TThumbnailPages&) = delete;

  // A new set of finds, by find index: every kept page, every queued decode and every
  // count is dropped; decodes still running for the old set are thrown away when done.
  void Reset(std::vector<TJPEGImage> pictures);

  // What is ready of `page` now. Queues nothing.
  TPageThumbnails Ready(size_t page) const;
  // `page` is on show: its missing thumbnails are queued first, then those of its
  // neighbours; queued decodes for other pages are dropped, and pages beyond the keep
  // limits are let go.
  void Show(size_t page);
  // As Show, then waits until every thumbnail of `page` is ready; returns them all.
  TPageThumbnails ShowAndWait(size_t page);
  // The user is passing over `page` without stopping (a fast drag of the slider): every
  // queued decode is dropped and nothing new is queued.
  void Pass(size_t page);

  // Changes PagesAround and KeptPages; (0, 1) decodes and keeps only the page on show, as
  // the photo page did before it decoded ahead. For comparing the two in one run.
  void SetPrefetch(size_t pagesAround, size_t keptPages);

  // While held (the user's photos being written), only the page on show is decoded: the
  // neighbours' queued decodes are dropped, running ones finish. Resuming queues the
  // neighbours of the page on show again.
  void HoldNeighbours();
  void ResumeNeighbours();

  // Nothing queued and nothing running.
  bool Idle() const;
  // How often the photo of `find` has been decoded since the last Reset, and all of them
  // together: what tests and benchmarks watch.
  size_t DecodesOf(size_t find) const;
  size_t Decodes() const;
  // Bytes of the finished thumbnails kept.
  size_t KeptBytes() const;
  // The pages kept, in order.
  std::vector<size_t> KeptPages() const;

 private:
  void Work();
  TThumbnail Finished(const TDecodedPicture& decoded) const;
  TThumbnail Make(const TJPEGImage& picture);
  // The following run under FMutex.
  size_t FindsOn(size_t page) const;
  bool IsReady(size_t find) const;
  bool AllReady(size_t page) const;
  void QueueMissing(size_t page);
  void Keep(size_t find, TThumbnail thumbnail);
  void LetGoFarPages();
  TPageThumbnails ReadyLocked(size_t page) const;

  TThumbnailPagesSettings FSettings;
  TPageMemory FDecoding;
  TThumbnail FErrorThumbnail;

  mutable std::mutex FMutex;
  std::condition_variable FWork;      // a job is queued, or the workers must stop
  std::condition_variable FFinished;  // a thumbnail is kept, or a job has ended
  std::vector<TJPEGImage> FPictures;
  uint64_t FGeneration = 0;
  std::deque<size_t> FQueued;  // finds, in the order they are to be decoded
  std::set<size_t> FRunning;   // finds being decoded for the current generation
  size_t FRunningJobs = 0;     // of any generation
  std::map<size_t, std::vector<TThumbnailRef>> FKept;  // by page; null where not ready
  size_t FKeptBytes = 0;
  size_t FPageOnShow = 0;
  std::vector<size_t> FDecodes;
  size_t FDecodeTotal = 0;
  bool FStopping = false;
  bool FNeighboursHeld = false;
  std::vector<std::thread> FWorkers;
};
