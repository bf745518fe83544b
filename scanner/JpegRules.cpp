#include "scanner/JpegRules.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "scanner/HuffmanBits.h"

using namespace JpegMarker;

bool IsPhotoSignature(const uint8_t* bytes) {
  return bytes[0] == kPrefix && bytes[1] == kStartOfImage && bytes[2] == kPrefix &&
         (bytes[3] == kApp0 || bytes[3] == kApp1 || bytes[3] == kComment);
}

namespace {

bool CanBeginHeader(uint8_t code) {
  const bool app = code >= kApp0 && code <= kLastApp;
  // SOFn and DHT share the range; JPG and DAC do not begin a header.
  const bool frameOrHuffman =
      code >= kFirstFrame && code <= kLastFrame && code != kJpgExtension && code != kArithmetic;
  return app || frameOrHuffman || code == kQuantization || code == kDefineRestart ||
         code == kComment;
}

}  // namespace

bool IsAnyJpegStart(const uint8_t* bytes) {
  return bytes[0] == kPrefix && bytes[1] == kStartOfImage && bytes[2] == kPrefix &&
         CanBeginHeader(bytes[3]);
}

int64_t WalkToEndMarker(TDiskBuffer& buffer, int64_t offset, int64_t bound, TMessagePump& pump) {
  return TEndMarkerWalk(buffer, bound, pump).Find(offset);
}

// Bytes that are not FF cannot start an end marker or a segment, so they are passed in bulk;
// the pump still counts one step per byte.
int64_t TEndMarkerWalk::Find(int64_t offset) {
  const int64_t limit = offset + Bound;
  int64_t position = offset + 2;
  std::vector<TStretch> path;
  size_t known = 0;  // the first stretch of the kept path that ends after `position`
  while (position < limit) {
    while (known < Path.size() && Path[known].End <= position) ++known;
    if (known < Path.size() && Path[known].First <= position) {
      // On the kept path: the walk goes on as that one did, to where it stopped.
      Visit(path, position, Path[known].End);
      for (size_t next = known + 1; next < Path.size(); ++next)
        Visit(path, Path[next].First, Path[next].End);
      position = PathEnd;
      known = Path.size();
      continue;
    }
    const int64_t stop = known < Path.size() ? std::min(limit, Path[known].First) : limit;
    const TWindowView view = Buffer.View(position);
    if (view.Available == 0) return Remember(std::move(path), position);  // the volume ends
    const int64_t stretch = std::min(view.Available, stop - position);
    const void* prefix = std::memchr(view.Data, kPrefix, static_cast<size_t>(stretch));
    const int64_t plain = prefix ? static_cast<const uint8_t*>(prefix) - view.Data : stretch;
    Pump.LetPendingMessagesRun(static_cast<uint64_t>(plain));
    Visit(path, position, position + plain);
    position += plain;
    if (!prefix) continue;

    Pump.LetPendingMessagesRun();
    uint8_t bytes[4];
    const uint32_t got = Buffer.CopyBytes(bytes, 4, position);
    if (got < 2) return Remember(std::move(path), position);
    if (bytes[1] == kEndOfImage) return position;
    Visit(path, position, position + 1);
    if (bytes[1] == kApp1) {
      if (got < 4) return Remember(std::move(path), position);
      position += WordFromBytes(bytes[3], bytes[2]) + 4;
    } else {
      ++position;
    }
  }
  return Remember(std::move(path), position);
}

void TEndMarkerWalk::Visit(std::vector<TStretch>& path, int64_t first, int64_t end) const {
  if (first >= end) return;
  if (!path.empty() && path.back().End == first) {
    path.back().End = end;
  } else if (path.size() < kMostStretches) {
    path.push_back({first, end});
  }
}

int64_t TEndMarkerWalk::Remember(std::vector<TStretch> path, int64_t stoppedAt) {
  Path = std::move(path);
  PathEnd = stoppedAt;
  return -1;
}

namespace {

// Calls `visit(marker, position, length)` for each marker segment of a photo's header after
// its SOI, fill bytes passed over, until `visit` returns false or the header stops being
// segments. The segment's length field is as the header gives it: unchecked.
template <typename TVisit>
void VisitHeaderSegments(const uint8_t* header, size_t size, TVisit visit) {
  size_t position = 2;
  while (position + 4 <= size && header[position] == kPrefix) {
    const uint8_t marker = header[position + 1];
    if (marker == kPrefix) {
      ++position;  // fill byte
      continue;
    }
    const size_t length = WordFromBytes(header[position + 3], header[position + 2]);
    if (!visit(marker, position, length)) return;
    position += 2 + length;
  }
}

}  // namespace

bool IsSequentialHeader(const uint8_t* header, size_t size) {
  bool sequential = false;
  VisitHeaderSegments(header, size, [&](uint8_t marker, size_t, size_t) {
    sequential = marker == 0xC0 || marker == 0xC1;
    const bool otherFrame = marker >= 0xC2 && marker <= 0xCF && marker != 0xC4 &&
                            marker != 0xC8 && marker != 0xCC;
    return !sequential && !otherFrame;
  });
  return sequential;
}

namespace {

// The MCUs of a frame coded in one scan of all its components; a scan of one component alone
// is coded block by block.
int64_t McuCount(const HuffmanBits::TFrameHeader& frame) {
  const bool alone = frame.Components.size() == 1;
  const int64_t wide = alone ? 8 : 8 * frame.MaxHorizontal;
  const int64_t high = alone ? 8 : 8 * frame.MaxVertical;
  return ((frame.Width + wide - 1) / wide) * ((frame.Height + high - 1) / high);
}

}  // namespace

int64_t RestartsInWholeData(const uint8_t* header, size_t size) {
  HuffmanBits::TFrameHeader frame;
  bool sequential = false;
  int64_t interval = 0;
  // A sequential frame codes each component in one scan only: a first scan of them all is
  // the only one.
  size_t scanComponents = 0;
  VisitHeaderSegments(header, size, [&](uint8_t marker, size_t position, size_t length) {
    if (length < 2 || position + 2 + length > size) return false;
    const uint8_t* body = header + position + 4;
    if (marker == 0xC0 || marker == 0xC1) {
      sequential = HuffmanBits::ReadFrameHeader(body, length - 2, frame);
    } else if (marker == kDefineRestart && length >= 4) {
      interval = WordFromBytes(body[1], body[0]);
    } else if (marker == kStartOfScan && length >= 3) {
      scanComponents = body[0];
      return false;
    }
    return true;
  });
  if (!sequential || scanComponents != frame.Components.size() || interval == 0) return -1;
  return (McuCount(frame) + interval - 1) / interval - 1;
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
    if (code == kApp2 && Layout.MultiPictureHeader < 0) NoteMultiPictureIndex(length);
    Position = segmentEnd;
    if (code != kStartOfScan) return true;
    if (Layout.ScanDataStart < 0) Layout.ScanDataStart = segmentEnd;
    return SkipEntropyData();
  }

  // An APP2 segment that starts with "MPF\0" holds a multi-picture index after it.
  void NoteMultiPictureIndex(int64_t length) {
    constexpr uint8_t kIdentifier[] = {'M', 'P', 'F', 0};
    constexpr int64_t kIdentifierEnd = 2 + 2 + sizeof kIdentifier;  // marker, length, identifier
    if (length + 2 <= kIdentifierEnd) return;
    uint8_t identifier[sizeof kIdentifier];
    if (Buffer.CopyBytes(identifier, sizeof identifier, Position + 4) != sizeof identifier ||
        std::memcmp(identifier, kIdentifier, sizeof identifier) != 0) {
      return;
    }
    Layout.MultiPictureHeader = Position + kIdentifierEnd;
    Layout.MultiPictureHeaderSize = static_cast<uint16_t>(length + 2 - kIdentifierEnd);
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

namespace {

// One image of a multi-picture index: its size and where it starts, counted from the MP
// header's byte-order mark; the primary image's offset is 0.
struct TListedImage {
  uint32_t Size = 0;
  uint32_t Offset = 0;
};

// The MP header and MP Index IFD, read in the header's own byte order ("II" or "MM") and
// never past its end.
class TMultiPictureIndex {
 public:
  explicit TMultiPictureIndex(std::vector<uint8_t> bytes) : Bytes(std::move(bytes)) {}

  // The MPEntry list: 16 bytes per image (attribute, size, offset, two dependent-image
  // numbers). Empty when the index is malformed or lists no image.
  std::vector<TListedImage> ListedImages() {
    constexpr uint16_t kTiffMagic = 42;
    constexpr uint16_t kMpEntryTag = 0xB002;
    constexpr uint16_t kUndefinedType = 7;
    constexpr uint32_t kIfdEntrySize = 12;
    constexpr uint32_t kMpEntrySize = 16;
    if (!ReadByteOrder() || !Has(0, 8) || U16(2) != kTiffMagic) return {};
    const uint32_t ifd = U32(4);
    if (!Has(ifd, 2)) return {};
    const uint16_t fields = U16(ifd);
    for (uint32_t field = 0; field < fields; ++field) {
      const uint64_t entry = ifd + 2 + uint64_t{field} * kIfdEntrySize;
      if (!Has(entry, kIfdEntrySize)) return {};
      if (U16(entry) != kMpEntryTag) continue;
      const uint32_t count = U32(entry + 4);
      const uint32_t listAt = U32(entry + 8);
      if (U16(entry + 2) != kUndefinedType || count == 0 || count % kMpEntrySize != 0 ||
          !Has(listAt, count)) {
        return {};
      }
      std::vector<TListedImage> images;
      for (uint64_t at = listAt; at < uint64_t{listAt} + count; at += kMpEntrySize) {
        images.push_back({U32(at + 4), U32(at + 8)});
      }
      return images;
    }
    return {};
  }

 private:
  bool ReadByteOrder() {
    if (!Has(0, 2) || Bytes[0] != Bytes[1]) return false;
    BigEndian = Bytes[0] == 'M';
    return Bytes[0] == 'M' || Bytes[0] == 'I';
  }
  bool Has(uint64_t at, uint64_t count) const {
    return at <= Bytes.size() && count <= Bytes.size() - at;
  }
  uint16_t U16(uint64_t at) const {
    const uint8_t* p = Bytes.data() + at;
    return BigEndian ? WordFromBytes(p[1], p[0]) : WordFromBytes(p[0], p[1]);
  }
  uint32_t U32(uint64_t at) const {
    const uint32_t first = U16(at);
    const uint32_t second = U16(at + 2);
    return BigEndian ? first << 16 | second : second << 16 | first;
  }

  std::vector<uint8_t> Bytes;
  bool BigEndian = false;
};

// The bytes from `start` to `end` begin with SOI and end with EOI.
bool HoldsImageFrame(TDiskBuffer& buffer, int64_t start, int64_t end) {
  uint8_t first[2];
  uint8_t last[2];
  return end - start >= 4 && buffer.CopyBytes(first, 2, start) == 2 &&
         buffer.CopyBytes(last, 2, end - 2) == 2 && first[0] == kPrefix &&
         first[1] == kStartOfImage && last[0] == kPrefix && last[1] == kEndOfImage;
}

// A photo's signature at a sector start after `start` and before `end`: another photo that
// an index listing these bytes as one of its images would swallow.
bool CoversAPhotoStart(TDiskBuffer& buffer, int64_t start, int64_t end) {
  const int64_t sector = buffer.GetBytesPerSector();
  for (int64_t at = (start / sector + 1) * sector; at < end; at += sector) {
    uint8_t bytes[4];
    if (buffer.CopyBytes(bytes, 4, at) == 4 && IsPhotoSignature(bytes)) return true;
  }
  return false;
}

std::vector<TListedImage> ListedImages(TDiskBuffer& buffer, const TJpegLayout& layout) {
  if (layout.MultiPictureHeader < 0) return {};
  std::vector<uint8_t> header(layout.MultiPictureHeaderSize);
  if (buffer.CopyBytes(header.data(), layout.MultiPictureHeaderSize, layout.MultiPictureHeader) !=
      layout.MultiPictureHeaderSize) {
    return {};
  }
  return TMultiPictureIndex(std::move(header)).ListedImages();
}

}  // namespace

std::vector<TAppendedImage> AppendedImages(TDiskBuffer& buffer, const TJpegLayout& layout,
                                           int64_t offset) {
  std::vector<TAppendedImage> images;
  for (const TListedImage& image : ListedImages(buffer, layout)) {
    if (image.Offset == 0) continue;  // the primary image
    images.push_back({layout.MultiPictureHeader - offset + image.Offset, image.Size});
  }
  std::sort(images.begin(), images.end(),
            [](const TAppendedImage& a, const TAppendedImage& b) { return a.Start < b.Start; });
  return images;
}

int64_t MultiPictureEnd(TDiskBuffer& buffer, const TJpegLayout& layout, int64_t offset,
                        int64_t primaryEnd, int64_t bound, int64_t shift) {
  int64_t end = -1;
  for (const TListedImage& image : ListedImages(buffer, layout)) {
    if (image.Offset == 0) continue;  // the primary image, which the walk delimited
    const int64_t start = layout.MultiPictureHeader + image.Offset + shift;
    const int64_t imageEnd = start + image.Size;
    // Bounded as the walk is: the image's EOI must begin within the bound.
    if (start < primaryEnd || imageEnd - 2 - (offset + shift) >= bound ||
        !HoldsImageFrame(buffer, start, imageEnd) || CoversAPhotoStart(buffer, start, imageEnd)) {
      return -1;
    }
    end = std::max(end, imageEnd);
  }
  return end;
}
