#include "scanner/ProgressiveScans.h"

#include "scanner/JpegRules.h"

namespace {

constexpr uint8_t kProgressiveFrame = 0xC2;  // SOF2, Huffman-coded
constexpr uint8_t kHuffmanTables = 0xC4;     // DHT
constexpr uint8_t kQuantTables = 0xDB;       // DQT
constexpr uint8_t kComment = 0xFE;           // COM
constexpr int kUncoded = -1;

// SOF0..SOF15; DHT, JPG and DAC share their range.
bool IsFrame(uint8_t code) {
  return code >= JpegMarker::kFirstFrame && code <= JpegMarker::kLastFrame &&
         code != kHuffmanTables && code != 0xC8 && code != 0xCC;
}

bool IsSegment(uint8_t code) {
  return IsFrame(code) || code == JpegMarker::kStartOfScan || code == kHuffmanTables ||
         code == kQuantTables || code == JpegMarker::kDefineRestart ||
         (code >= 0xE0 && code <= 0xEF) || code == kComment;
}

// A scan header's body: its components, then the band and the precisions.
struct TScanHeader {
  std::vector<int> Components;
  int First = 0, Last = 0, High = 0, Low = 0;
};

std::optional<TScanHeader> ReadScanHeader(const uint8_t* body, size_t length) {
  if (length < 1) return std::nullopt;
  const size_t count = body[0];
  if (count < 1 || length < 1 + 2 * count + 3) return std::nullopt;
  TScanHeader header;
  for (size_t at = 0; at < count; ++at) header.Components.push_back(body[1 + 2 * at]);
  const uint8_t* band = body + 1 + 2 * count;
  header.First = band[0];
  header.Last = band[1];
  header.High = band[2] >> 4;
  header.Low = band[2] & 15;
  if (header.First > header.Last || header.Last > 63) return std::nullopt;
  return header;
}

}  // namespace

int TProgressiveScans::IndexOf(int id) const {
  for (size_t at = 0; at < Ids.size(); ++at)
    if (Ids[at] == id) return static_cast<int>(at);
  return -1;
}

void TProgressiveScans::AddComponent(int id) {
  Ids.push_back(id);
  Reached.emplace_back();
  Reached.back().fill(kUncoded);
}

void TProgressiveScans::Apply(const uint8_t* body, size_t length) {
  const std::optional<TScanHeader> header = ReadScanHeader(body, length);
  if (!header) return;
  for (const int id : header->Components) {
    const int index = IndexOf(id);
    if (index < 0) continue;
    for (int k = header->First; k <= header->Last; ++k) Reached[size_t(index)][size_t(k)] = header->Low;
  }
}

bool TProgressiveScans::MoreFollow() const {
  for (const std::array<int, 64>& reached : Reached)
    for (const int low : reached)
      if (low > 0) return true;
  return false;
}

// A first scan of a band (Ah 0) codes what no scan coded yet; a refinement takes each of its
// coefficients one step on from where the last scan left it.
bool TProgressiveScans::MayComeNext(const uint8_t* header, size_t size) const {
  if (size < 4 || header[0] != JpegMarker::kPrefix || header[1] != JpegMarker::kStartOfScan) {
    return false;
  }
  const size_t length = static_cast<size_t>(header[2] * 256 + header[3]);
  if (length < 2 || 2 + length > size) return true;  // cut short here: nothing to tell
  const std::optional<TScanHeader> scan = ReadScanHeader(header + 4, length - 2);
  if (!scan) return false;
  for (const int id : scan->Components) {
    const int index = IndexOf(id);
    if (index < 0) return false;
    for (int k = scan->First; k <= scan->Last; ++k) {
      const int reached = Reached[size_t(index)][size_t(k)];
      if (scan->High == 0 ? reached != kUncoded : reached != scan->High) return false;
    }
  }
  return true;
}

std::optional<TProgressiveScans> TProgressiveScans::FromFirstPiece(const uint8_t* firstPiece,
                                                                   size_t size) {
  if (size < 4 || firstPiece[0] != JpegMarker::kPrefix ||
      firstPiece[1] != JpegMarker::kStartOfImage) {
    return std::nullopt;
  }
  TProgressiveScans scans;
  bool progressive = false;
  // Segments up to the first scan lie one after the other; after it, coded data stands
  // between them, and a segment is found by its marker (coded data stuffs any FF).
  for (size_t at = 2; at + 4 <= size;) {
    const uint8_t code = firstPiece[at + 1];
    if (firstPiece[at] != JpegMarker::kPrefix || !IsSegment(code)) {
      ++at;
      continue;
    }
    const size_t length = static_cast<size_t>(firstPiece[at + 2] * 256 + firstPiece[at + 3]);
    if (length < 2 || at + 2 + length > size) break;
    const uint8_t* body = firstPiece + at + 4;
    if (code == kProgressiveFrame && !progressive) {
      progressive = true;
      for (size_t c = 0; 6 + 3 * c < length - 2 && c < body[5]; ++c) scans.AddComponent(body[6 + 3 * c]);
    } else if (IsFrame(code)) {
      return std::nullopt;  // another kind of frame
    } else if (code == JpegMarker::kStartOfScan && progressive) {
      scans.Apply(body, length - 2);
    }
    at += 2 + length;
  }
  if (!progressive) return std::nullopt;
  return scans;
}
