#include "scanner/JpegRules.h"

#include <algorithm>
#include <cstring>

using namespace JpegMarker;

bool IsPhotoSignature(const uint8_t* bytes) {
  return bytes[0] == kPrefix && bytes[1] == kStartOfImage && bytes[2] == kPrefix &&
         (bytes[3] == kApp0 || bytes[3] == kApp1 || bytes[3] == kComment);
}

// Bytes that are not FF cannot start an end marker or a segment, so they are passed in bulk;
// the pump still counts one step per byte.
int64_t WalkToEndMarker(TDiskBuffer& buffer, int64_t offset, int64_t bound, TMessagePump& pump) {
  const int64_t limit = offset + bound;
  int64_t position = offset + 2;
  while (position < limit) {
    const TWindowView view = buffer.View(position);
    if (view.Available == 0) return -1;  // the volume ends before any end marker
    const int64_t stretch = std::min(view.Available, limit - position);
    const void* prefix = std::memchr(view.Data, kPrefix, static_cast<size_t>(stretch));
    const int64_t plain = prefix ? static_cast<const uint8_t*>(prefix) - view.Data : stretch;
    pump.LetPendingMessagesRun(static_cast<uint64_t>(plain));
    position += plain;
    if (!prefix) continue;

    pump.LetPendingMessagesRun();
    uint8_t bytes[4];
    const uint32_t got = buffer.CopyBytes(bytes, 4, position);
    if (got < 2) return -1;
    if (bytes[1] == kEndOfImage) return position;
    if (bytes[1] == kApp1) {
      if (got < 4) return -1;
      position += WordFromBytes(bytes[3], bytes[2]) + 4;
    } else {
      ++position;
    }
  }
  return -1;
}

namespace {

// Inside entropy-coded data an FF followed by 00, a restart code or another FF (fill) is
// data; anything else is the next marker.
bool EndsEntropyData(uint8_t code) {
  return code != kStuffedZero && code != kPrefix && !IsRestart(code);
}

class TLayoutParser {
 public:
  TLayoutParser(TDiskBuffer& buffer, int64_t offset, int64_t pairOffset, int64_t bound)
      : Buffer(buffer), Limit(offset + bound), PairOffset(pairOffset), Position(offset + 2) {}

  TJpegLayout Parse() {
    while (Position < Limit && !PassedPairOutsideHeader()) {
      uint8_t marker[4];
      const uint32_t got = Buffer.CopyBytes(marker, 4, Position);
      if (got < 2 || marker[0] != kPrefix) break;
      const uint8_t code = marker[1];
      if (code == kPrefix) {
        ++Position;  // fill byte before a marker
      } else if (code == kEndOfImage) {
        if (Layout.ScanDataStart >= 0) Layout.End = Position + 2;
        break;
      } else if (StandsAlone(code)) {
        Position += 2;
      } else if (code == kStuffedZero || code == kStartOfImage || got < 4 ||
                 !StepOverSegment(marker, code)) {
        break;
      }
    }
    return Layout;
  }

 private:
  bool PassedPairOutsideHeader() const {
    return !Layout.PairInHeaderSegment && Position > PairOffset;
  }

  bool StepOverSegment(const uint8_t* marker, uint8_t code) {
    const int64_t length = WordFromBytes(marker[3], marker[2]);
    if (length < 2) return false;
    const int64_t segmentEnd = Position + 2 + length;
    if (PairOffset >= Position && PairOffset < segmentEnd) Layout.PairInHeaderSegment = true;
    Position = segmentEnd;
    if (code != kStartOfScan) return true;
    if (Layout.ScanDataStart < 0) Layout.ScanDataStart = segmentEnd;
    return SkipEntropyData();
  }

  // Moves Position to the marker that ends the entropy-coded data starting there.
  bool SkipEntropyData() {
    while (Position < Limit) {
      const TWindowView view = Buffer.View(Position);
      if (view.Available == 0) return false;
      const int64_t stretch = std::min(view.Available, Limit - Position);
      const void* prefix = std::memchr(view.Data, kPrefix, static_cast<size_t>(stretch));
      if (prefix == nullptr) {
        Position += stretch;
        continue;
      }
      Position += static_cast<const uint8_t*>(prefix) - view.Data;
      uint8_t pair[2];
      if (Buffer.CopyBytes(pair, 2, Position) < 2) return false;
      if (EndsEntropyData(pair[1])) return true;
      Position += pair[1] == kPrefix ? 1 : 2;
    }
    return false;
  }

  TDiskBuffer& Buffer;
  const int64_t Limit;
  const int64_t PairOffset;
  int64_t Position;
  TJpegLayout Layout;
};

}  // namespace

TJpegLayout ParseJpegLayout(TDiskBuffer& buffer, int64_t offset, int64_t pairOffset,
                            int64_t bound) {
  return TLayoutParser(buffer, offset, pairOffset, bound).Parse();
}
