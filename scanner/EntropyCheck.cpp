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

  // The data is searched for FF in stretches as long as the window allows; the cluster
  // boundaries passed on the way are tested in between, most by their first two bytes.
  TEntropyCheck Run() {
    NextBoundary = Look.Grid.BoundaryAtOrAfter(Look.From);
    while (Position < Look.Limit) {
      const TWindowView view = Buffer.View(Position);
      if (view.Available == 0) break;
      const int64_t stretch = std::min(view.Available, Look.Limit - Position);
      const void* prefix = std::memchr(view.Data, kPrefix, static_cast<size_t>(stretch));
      const int64_t plain = prefix ? static_cast<const uint8_t*>(prefix) - view.Data : stretch;
      // A marker's two bytes reach a boundary inside them.
      const int64_t reached = Position + plain + (prefix ? 2 : 0);
      if (ForeignBoundaryBefore(std::min(reached, Look.Limit), view)) {
        return Finish(TEntropyVerdict::Broken);
      }
      Position += plain;
      if (!prefix) continue;
      if (!StepOverMarker()) return Result;
      // A marker segment may have jumped over boundaries: its bytes are the photo's.
      if (Position > NextBoundary) NextBoundary = Look.Grid.BoundaryAtOrAfter(Position);
    }
    return Finish(TEntropyVerdict::Unfinished);
  }

 private:
  // Tests the boundaries before `end`; at a foreign one, moves there and says so.
  bool ForeignBoundaryBefore(int64_t end, const TWindowView& view) {
    for (; NextBoundary < end; NextBoundary += Look.Grid.ClusterBytes) {
      const int64_t inView = NextBoundary - Position;
      const bool plainStart = inView + 1 < view.Available &&
                              view.Data[inView] != view.Data[inView + 1] &&
                              view.Data[inView] != kPrefix;
      if (plainStart && !IsClaimed(NextBoundary)) continue;
      if (ForeignClusterAt(NextBoundary)) {
        Position = NextBoundary;
        return true;
      }
    }
    return false;
  }

  bool IsClaimed(int64_t offset) const {
    return Look.Claimed != nullptr && !Look.Claimed->empty() && Look.Claimed->count(offset) > 0;
  }

  // A cluster that starts a photo, that another photo's piece claims, or that holds one
  // repeated byte. Zeros that stand where the card could not be read are no sign: the
  // photo's own data lies there.
  bool ForeignClusterAt(int64_t offset) {
    if (IsClaimed(offset)) return true;
    const TWindowView view = Buffer.View(offset);
    if (view.Available < 4) return false;
    const uint8_t* bytes = view.Data;
    if (IsAnyJpegStart(bytes)) return true;
    if (view.Available < kUniformProbe ||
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
