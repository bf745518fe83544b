#pragma once
// Everything the scanner knows of JPEG, in one place: the markers by name, the signature that
// starts a photo at a sector, the end-marker walk, and a structural parse of a photo's
// segments. The scanner's sector loop and the store know no JPEG byte of their own.

#include <cstdint>
#include <vector>

#include "rawdisk/DiskBuffer.h"
#include "scanner/ScanHost.h"

namespace JpegMarker {
inline constexpr uint8_t kPrefix = 0xFF;
inline constexpr uint8_t kStartOfImage = 0xD8;   // SOI
inline constexpr uint8_t kEndOfImage = 0xD9;     // EOI
inline constexpr uint8_t kStartOfScan = 0xDA;    // SOS
inline constexpr uint8_t kApp0 = 0xE0;           // JFIF
inline constexpr uint8_t kApp1 = 0xE1;           // Exif
inline constexpr uint8_t kApp2 = 0xE2;           // ICC profile, multi-picture index
inline constexpr uint8_t kLastApp = 0xEF;        // APP15
inline constexpr uint8_t kFirstFrame = 0xC0;     // SOF0; SOF1..SOF15 follow, DHT among them
inline constexpr uint8_t kLastFrame = 0xCF;      // SOF15
inline constexpr uint8_t kJpgExtension = 0xC8;   // JPG, reserved
inline constexpr uint8_t kArithmetic = 0xCC;     // DAC
inline constexpr uint8_t kQuantization = 0xDB;   // DQT
inline constexpr uint8_t kDefineRestart = 0xDD;  // DRI
inline constexpr uint8_t kComment = 0xFE;        // COM
inline constexpr uint8_t kTemporary = 0x01;      // TEM, stands alone
inline constexpr uint8_t kStuffedZero = 0x00;    // FF 00: a data byte inside entropy-coded data

inline bool IsRestart(uint8_t code) {
  return code >= 0xD0 && code <= 0xD7;
}
// Markers without a length field.
inline bool StandsAlone(uint8_t code) {
  return IsRestart(code) || code == kTemporary;
}
}  // namespace JpegMarker

// The 16-bit value of a length field, whose high byte comes first on the card.
inline uint16_t WordFromBytes(uint8_t low, uint8_t high) {
  return static_cast<uint16_t>(high * 256 + low);
}

// The first four bytes of a sector that start a photo: SOI followed by an APP0, APP1 or COM
// marker.
bool IsPhotoSignature(const uint8_t* bytes);

// The first four bytes of a sector that start a JPEG of any header layout: SOI followed by a
// marker that can begin a header (APPn, DQT, DHT, SOFn, DRI or COM). Wider than the signature,
// so it is only taken on request.
bool IsAnyJpegStart(const uint8_t* bytes);

// The end-marker walk from the photo whose SOI is at `offset`: from the marker after SOI, one
// step per byte, an APP1 segment skipped by its length field (plus 4: it resumes two bytes
// past the segment's end), until an FF D9 pair or `bound` bytes. Returns the offset of the
// pair's FF, or -1 when none lies within the bound or the volume. `pump` runs once per step.
int64_t WalkToEndMarker(TDiskBuffer& buffer, int64_t offset, int64_t bound, TMessagePump& pump);

// The end-marker walk of a whole scan. Each step of the walk depends on the byte it stands
// on alone, so from any byte that an earlier walk stood on the walk goes on as that one did.
// The path of the last walk that met no end marker is kept: a later walk that reaches it
// goes on from where that one stopped at once. A card of photo starts at every sector with
// no end marker (or a dying reader that returns one sector for all) is then walked in time
// linear in its size, not in its size times the bound.
class TEndMarkerWalk {
 public:
  TEndMarkerWalk(TDiskBuffer& buffer, int64_t bound, TMessagePump& pump)
      : Buffer(buffer), Bound(bound), Pump(pump) {}

  // As WalkToEndMarker.
  int64_t Find(int64_t offset);

 private:
  // Bytes First to End - 1, each of which the walk stood on.
  struct TStretch {
    int64_t First = 0;
    int64_t End = 0;
  };
  // Enough for any real photo's header; a crafted path longer than this is kept in part.
  static constexpr size_t kMostStretches = size_t{1} << 16;

  void Visit(std::vector<TStretch>& path, int64_t first, int64_t end) const;
  int64_t Remember(std::vector<TStretch> path, int64_t stoppedAt);

  TDiskBuffer& Buffer;
  const int64_t Bound;
  TMessagePump& Pump;
  std::vector<TStretch> Path;  // of the last walk that met no end marker, in order
  int64_t PathEnd = -1;        // where that walk stopped
};

// Whether the frame that `header` (a photo's bytes from its SOI up to its first scan's data)
// declares is sequential, decoded row by row (SOF0, SOF1), not progressive or lossless.
bool IsSequentialHeader(const uint8_t* header, size_t size);

// The restart markers that the coded data of a whole photo holds, by the same header: one
// between every two restart intervals of its MCUs. Known only for a sequential frame coded
// in a single scan of all its components, with a restart interval; -1 otherwise.
int64_t RestartsInWholeData(const uint8_t* header, size_t size);

struct TJpegLayout {
  // First byte of the first scan's entropy-coded data; -1 when the header did not parse
  // up to a scan.
  int64_t ScanDataStart = -1;
  // One past the EOI marker, when the parse reached one after at least one scan; else -1.
  int64_t End = -1;
  // The given end-marker pair lay inside a marker segment that the parse stepped over.
  bool PairInHeaderSegment = false;
  // The multi-picture index of the first APP2 "MPF" segment in the header: where its MP
  // header (the byte-order mark every listed offset counts from) begins and how many bytes
  // of the segment follow from there. -1 when the header has none.
  int64_t MultiPictureHeader = -1;
  uint16_t MultiPictureHeaderSize = 0;

  // One past the photo's last byte, for the end-marker pair at `pair`: a pair inside a
  // header segment (an ICC profile, a Photoshop thumbnail...) is not the photo's end when
  // its structure carries on to a true EOI after it.
  int64_t PhotoEnd(int64_t pair) const {
    return PairInHeaderSegment && End > pair + 2 ? End : pair + 2;
  }
};

// A structural parse of the JPEG whose SOI is at `offset`: marker segments by their length
// fields, each scan's entropy-coded data up to the next marker, until an EOI met as a marker;
// no further than `bound` bytes from `offset`. `pairOffset` is where the end-marker walk met
// its FF D9: once the parse has passed it outside any header segment, the rest cannot change
// the find and the parse stops. Tells an end-marker pair inside a header segment from the
// photo's true end, and where a photo's entropy-coded data begins.
TJpegLayout ParseJpegLayout(TDiskBuffer& buffer, int64_t offset, int64_t pairOffset, int64_t bound);

// Where a multi-picture file ends: the end of the last image that the MP index found by the
// structural parse lists after the primary image, which ends at `primaryEnd`. Every such
// image must begin with SOI at or after `primaryEnd` and end with EOI where its listed size
// says, that EOI beginning within `bound` bytes of `offset`, as the walk's must, and no
// photo's signature may begin a sector inside it (an index crafted or damaged to list the
// photos after it as its image would swallow them). -1 when the header holds no index, the
// index does not parse, lists no further image, or any listed image does not check out.
// `shift`: how far on the card the images lie from where they would in one run, for a photo
// put together from pieces whose last piece holds them.
int64_t MultiPictureEnd(TDiskBuffer& buffer, const TJpegLayout& layout, int64_t offset,
                        int64_t primaryEnd, int64_t bound, int64_t shift = 0);

// An image that a multi-picture index lists after the primary image: where it begins, in
// bytes from the photo's SOI as its file holds them, and its size.
struct TAppendedImage {
  int64_t Start = 0;
  int64_t Size = 0;
};
// The images that the index in the header of the photo at `offset` lists after its primary
// image, first first; none when the header holds no index or it does not parse.
std::vector<TAppendedImage> AppendedImages(TDiskBuffer& buffer, const TJpegLayout& layout,
                                           int64_t offset);
