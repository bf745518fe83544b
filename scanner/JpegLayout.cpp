/*
 * Parses a JPEG on the volume by its structure, starting at its SOI. Marker segments are stepped
 * over by their length fields, and each scan's entropy-coded data is skipped to the marker that
 * ends it. The parse stops at an EOI, at a malformed marker, at the bound, or once it has passed
 * the end-marker pair outside every segment. One TLayoutParser per call moves a single Position
 * forward. StepOverSegment records whether the pair lay in a segment and where the first scan's
 * data starts.
 */
#include "scanner/JpegLayout.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t kMarkerPrefix = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kStartOfScan = 0xDA;

bool IsRestartMarker(uint8_t code) { return code >= 0xD0 && code <= 0xD7; }

// Markers that stand alone, without a length field.
bool IsStandalone(uint8_t code) { return IsRestartMarker(code) || code == 0x01; }

// Inside entropy-coded data an FF followed by 00, a restart code or another FF (fill) is
// data; anything else is the next marker.
bool EndsEntropyData(uint8_t code) {
  return code != 0x00 && code != kMarkerPrefix && !IsRestartMarker(code);
}

class TLayoutParser {
 public:
  TLayoutParser(TDiskBuffer& buffer, int64_t offset, int64_t pairOffset, int64_t bound)
      : Buffer(buffer), Limit(offset + bound), PairOffset(pairOffset), Position(offset + 2) {}

  TJpegLayout Parse() {
    while (Position < Limit && !PassedPairOutsideHeader()) {
      uint8_t marker[4];
      const uint32_t got = Buffer.CopyBytes(marker, 4, Position);
      if (got < 2 || marker[0] != kMarkerPrefix) break;
      const uint8_t code = marker[1];
      if (code == kMarkerPrefix) {
        ++Position;  // fill byte before a marker
      } else if (code == kEndOfImage) {
        // An EOI met before any scan leaves End at -1.
        if (Layout.ScanDataStart >= 0) Layout.End = Position + 2;
        break;
      } else if (IsStandalone(code)) {
        Position += 2;
      } else if (code == 0x00 || code == kStartOfImage || got < 4 ||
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
    // The length counts its own two bytes but not the marker: FF E1 00 10 at 100 gives segmentEnd
    // 100 + 2 + 16 = 118.
    const int64_t length = marker[2] * 256 + marker[3];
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
      const void* prefix = std::memchr(view.Data, kMarkerPrefix, static_cast<size_t>(stretch));
      if (prefix == nullptr) {
        Position += stretch;
        continue;
      }
      Position += static_cast<const uint8_t*>(prefix) - view.Data;
      uint8_t pair[2];
      if (Buffer.CopyBytes(pair, 2, Position) < 2) return false;
      if (EndsEntropyData(pair[1])) return true;
      // FF FF moves one byte so that the second FF is tested again as a prefix; FF 00 or a restart
      // marker moves two.
      Position += pair[1] == kMarkerPrefix ? 1 : 2;
    }
    // Reaching Limit inside scan data counts as a failure, so Parse stops.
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
