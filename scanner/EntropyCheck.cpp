#include "scanner/EntropyCheck.h"

#include <algorithm>
#include <cstring>

#include "rawdisk/DiskBuffer.h"
#include "scanner/JpegRules.h"

using namespace JpegMarker;

namespace {

// A stretch this long of one repeated byte is not entropy-coded data: a photo's data is
// close to random, while zeros and erased flash (FF) fill unused clusters.
constexpr uint32_t kUniformProbe = 512;

// Marker segments that may stand between the scans of one photo.
bool MayStandBetweenScans(uint8_t code) {
  return code == 0xC4 || code == kArithmetic || code == kQuantization ||
         code == kDefineRestart || code == kStartOfScan || code == kComment ||
         (code >= kApp0 && code <= kLastApp);
}

class TEntropyWalk {
 public:
  TEntropyWalk(TDiskBuffer& buffer, const TEntropyLook& look)
      : Buffer(buffer), Look(look), Position(look.From) {
    Result.LastSound = look.From;
    Result.StateAtLastSound = look.State;
    State = look.State;
  }

  TEntropyCheck Run() {
    NextBoundary = Look.Grid.BoundaryAtOrAfter(Look.From);
    while (Position < Look.Limit) {
      if (Position >= NextBoundary) {
        // A marker may end just past the boundary; a segment may have jumped over it.
        const bool reached = Position - NextBoundary <= 2;
        if (reached && ForeignClusterAt(NextBoundary)) {
          Position = NextBoundary;
          return Finish(TEntropyVerdict::Broken);
        }
        NextBoundary = reached ? NextBoundary + Look.Grid.ClusterBytes
                               : Look.Grid.BoundaryAtOrAfter(Position);
        continue;
      }
      const TWindowView view = Buffer.View(Position);
      if (view.Available == 0) break;
      const int64_t stretch =
          std::min({view.Available, NextBoundary - Position, Look.Limit - Position});
      const void* prefix = std::memchr(view.Data, kPrefix, static_cast<size_t>(stretch));
      if (prefix == nullptr) {
        Position += stretch;
        continue;
      }
      Position += static_cast<const uint8_t*>(prefix) - view.Data;
      if (!StepOverMarker()) return Result;
    }
    return Finish(TEntropyVerdict::Unfinished);
  }

 private:
  // A cluster that starts a photo, that another photo's piece claims, or that holds one
  // repeated byte. Zeros that stand where the card could not be read are no sign: the
  // photo's own data lies there.
  bool ForeignClusterAt(int64_t offset) {
    if (Look.ClaimedElsewhere && Look.ClaimedElsewhere(offset)) return true;
    const TWindowView view = Buffer.View(offset);
    if (view.Available < 4) return false;
    const uint8_t* bytes = view.Data;
    if (IsAnyJpegStart(bytes)) return true;
    // Coded data almost never starts with two equal bytes: most clusters end the test there.
    if (view.Available < kUniformProbe || bytes[0] != bytes[1] ||
        std::memcmp(bytes, bytes + 1, kUniformProbe - 1) != 0) {
      return false;
    }
    return Buffer.UnreadableSectorsIn(offset, kUniformProbe) == 0;
  }

  // At an FF: moves past what it starts. False when the walk is over, with Result set.
  bool StepOverMarker() {
    uint8_t bytes[4];
    const uint32_t got = Buffer.CopyBytes(bytes, 4, Position);
    if (got < 2) {
      Finish(TEntropyVerdict::Unfinished);
      return false;
    }
    const uint8_t code = bytes[1];
    if (code == kStuffedZero) {
      Position += 2;
    } else if (code == kPrefix) {
      Position += 1;  // fill byte
    } else if (IsRestart(code)) {
      if (code - 0xD0 != State.NextRestart) {
        Finish(TEntropyVerdict::Broken);
        return false;
      }
      State.NextRestart = static_cast<uint8_t>((State.NextRestart + 1) % 8);
      ++Result.Restarts;
      Position += 2;
      MarkSound();
    } else if (code == kEndOfImage) {
      Position += 2;
      Finish(TEntropyVerdict::ReachedEnd);
      return false;
    } else if (MayStandBetweenScans(code) && got == 4 && WordFromBytes(bytes[3], bytes[2]) >= 2) {
      Position += 2 + WordFromBytes(bytes[3], bytes[2]);
      if (code == kStartOfScan) State.NextRestart = 0;  // each scan counts its own
      MarkSound();
    } else {
      Finish(TEntropyVerdict::Broken);
      return false;
    }
    return true;
  }

  void MarkSound() {
    Result.LastSound = Position;
    Result.StateAtLastSound = State;
  }

  TEntropyCheck Finish(TEntropyVerdict verdict) {
    Result.Verdict = verdict;
    Result.Position = Position;
    Result.State = State;
    return Result;
  }

  TDiskBuffer& Buffer;
  const TEntropyLook& Look;
  int64_t Position;
  int64_t NextBoundary = 0;
  TEntropyState State;
  TEntropyCheck Result;
};

}  // namespace

TEntropyCheck CheckEntropyData(TDiskBuffer& buffer, const TEntropyLook& look) {
  return TEntropyWalk(buffer, look).Run();
}
