#include "scanner/EntropyCheck.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "rawdisk/DiskBuffer.h"
#include "scanner/JpegRules.h"

using namespace JpegMarker;

namespace {

// A stretch this long of one repeated byte is not entropy-coded data: a photo's data is
// close to random, while zeros and erased flash (FF) fill unused clusters.
constexpr uint32_t kUniformProbe = 512;

constexpr uint8_t kHuffmanTables = 0xC4;  // DHT

// Marker segments that may stand between the scans of one photo.
bool MayStandBetweenScans(uint8_t code) {
  return code == kHuffmanTables || code == kArithmetic || code == kQuantization ||
         code == kDefineRestart || code == kStartOfScan || code == kComment ||
         (code >= kApp0 && code <= kLastApp);
}

// A scan header (SOS): one to four components of two bytes each, then the band of
// coefficients (Ss..Se) and the bits (Ah, Al) the scan sends.
bool ScanHeaderMakesSense(const std::vector<uint8_t>& segment) {
  if (segment.size() < 5) return false;
  const size_t components = segment[4];
  if (components < 1 || components > 4 || segment.size() != 2 + 6 + 2 * components) return false;
  const size_t band = 5 + 2 * components;
  const int first = segment[band];
  const int last = segment[band + 1];
  const int high = segment[band + 2] >> 4;
  const int low = segment[band + 2] & 0x0F;
  return first <= last && last <= 63 && high <= 13 && low <= 13;
}

// Huffman tables (DHT): one or more, each a class and number, sixteen counts of codes and
// as many symbols as the counts add up to, filling the segment exactly.
bool HuffmanTablesMakeSense(const std::vector<uint8_t>& segment) {
  size_t at = 4;
  if (at >= segment.size()) return false;
  while (at < segment.size()) {
    if (at + 17 > segment.size()) return false;
    if ((segment[at] >> 4) > 1 || (segment[at] & 0x0F) > 3) return false;
    size_t symbols = 0;
    for (size_t count = 1; count <= 16; ++count) symbols += segment[at + count];
    if (symbols > 256) return false;
    at += 17 + symbols;
  }
  return at == segment.size();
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
      return StepOverSegment(code, WordFromBytes(bytes[3], bytes[2]));
    } else {
      Finish(TEntropyVerdict::Broken);
      return false;
    }
    return true;
  }

  // A marker segment between two scans. Its bytes are the photo's where they make sense as
  // that segment; only a scan header is followed by coded data, any other segment by the
  // next marker. A segment that makes no sense was cut short by foreign data inside it or
  // before it: the break is named at its last byte, so that a cluster boundary inside it is
  // the first tried as the end of the piece.
  bool StepOverSegment(uint8_t code, uint32_t length) {
    const int64_t start = Position;
    const int64_t end = Position + 2 + length;
    if (end > Look.Limit && Look.EndsAtLimit) {
      Finish(TEntropyVerdict::Broken);  // it would swallow the photo's end marker
      return false;
    }
    if (end <= Look.Limit && !SegmentMakesSense(code, length)) {
      Position = end - 1;
      Finish(TEntropyVerdict::Broken);
      return false;
    }
    Position = end;
    if (code != kStartOfScan && Position < Look.Limit && !MarkerFollows()) {
      Finish(TEntropyVerdict::Broken);
      return false;
    }
    if (code == kStartOfScan) {
      State.NextRestart = 0;  // each scan counts its own
      Result.ScansAt.push_back(start);
    }
    MarkSound();
    return true;
  }

  // Only the segments with a layout to test are read whole; any other passes, and so does
  // one that the card could not read all of: zeros stand there for the photo's own bytes.
  bool SegmentMakesSense(uint8_t code, uint32_t length) {
    if (code != kStartOfScan && code != kHuffmanTables) return true;
    std::vector<uint8_t> segment(2 + size_t{length});
    const uint32_t size = static_cast<uint32_t>(segment.size());
    if (Buffer.CopyBytes(segment.data(), size, Position) != size) return true;
    if (Buffer.UnreadableSectorsIn(Position, size) > 0) return true;
    return code == kStartOfScan ? ScanHeaderMakesSense(segment) : HuffmanTablesMakeSense(segment);
  }

  bool MarkerFollows() {
    uint8_t next = 0;
    return Buffer.CopyBytes(&next, 1, Position) == 0 || next == kPrefix ||
           Buffer.UnreadableSectorsIn(Position, 1) > 0;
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
