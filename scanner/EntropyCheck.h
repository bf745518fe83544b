#pragma once
// A cheap look at a photo's entropy-coded data, fast enough for every find: the bytes after
// an FF that cannot occur there, restart markers out of their sequence, a cluster that holds
// nothing but one repeated byte (zeros, erased flash), and a cluster that starts another
// photo. It tells where the data stops being this photo's; it cannot prove that data which
// passes belongs to the photo.

#include <cstdint>
#include <set>
#include <vector>

#include "scanner/VolumeLayout.h"

class TDiskBuffer;

// Where the look stands in the photo's data: the restart marker expected next.
struct TEntropyState {
  uint8_t NextRestart = 0;  // 0..7: RST0..RST7
};

enum class TEntropyVerdict {
  ReachedEnd,  // an EOI marker ended the data
  Broken,      // the data stopped being the photo's
  Unfinished,  // the limit or the volume's end came first
};

struct TEntropyCheck {
  TEntropyVerdict Verdict = TEntropyVerdict::Unfinished;
  // ReachedEnd: one past the EOI marker. Broken: the first byte that cannot be the photo's,
  // or the cluster boundary where a foreign cluster begins. Unfinished: where the look ended.
  int64_t Position = 0;
  // Restart markers met, and the end of the last sound one (or of the last marker segment,
  // or where the look began): the data up to there is certainly the photo's.
  int64_t Restarts = 0;
  int64_t LastSound = 0;
  TEntropyState StateAtLastSound;
  TEntropyState State;  // where the look ended
  std::vector<int64_t> ScansAt;  // where the scan headers met begin
};

struct TEntropyLook {
  int64_t From = 0;   // first byte of entropy-coded data, or of a piece that continues it
  int64_t Limit = 0;  // no byte at or past this is looked at
  TEntropyState State;
  TVolumeLayout Grid;  // the cluster boundaries where a foreign cluster may begin
  // Cluster boundaries known to begin a piece of another photo; may be null.
  const std::set<int64_t>* Claimed = nullptr;
  // The photo's data ends at Limit (an end marker was found right before it): a marker
  // segment that would run past it is no segment of the photo's.
  bool EndsAtLimit = false;
};

TEntropyCheck CheckEntropyData(TDiskBuffer& buffer, const TEntropyLook& look);
