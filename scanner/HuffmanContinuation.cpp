#include "scanner/HuffmanContinuation.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "scanner/JpegRules.h"

namespace {

struct THuffmanTable {
  bool Defined = false;
  std::array<int, 17> MinCode{};
  std::array<int, 17> MaxCode{};  // -1: no code of that length
  std::array<int, 17> ValuePointer{};
  std::vector<uint8_t> Values;
};

struct TComponent {
  int Id = 0;
  int Horizontal = 1;
  int Vertical = 1;
  int DcTable = 0;
  int AcTable = 0;
};

enum class TStep { Done, OutOfBytes, EndOfImage, Fault };

// Where the decoding stands: the bit reader, the MCU and what the next restart expects. The
// DC predictors are not kept: any difference reads as well from any level.
struct TCodingState {
  size_t Next = 0;     // the next byte to load
  size_t Current = 0;  // the byte whose bits are still in Bits
  uint32_t Bits = 0;
  int BitCount = 0;
  int64_t Mcu = 0;
  int RestartsDone = 0;
  int McusToRestart = 0;

  size_t FirstByte() const { return BitCount > 0 ? Current : Next; }
};

}  // namespace

struct THuffmanContinuation::TDecoding {
  std::array<THuffmanTable, 4> DcTables;
  std::array<THuffmanTable, 4> AcTables;
  std::vector<TComponent> Components;  // of the scan, in its order
  int McusPerRow = 0;
  int64_t McuCount = 0;
  int RestartInterval = 0;
  // The resume point and the first piece's bytes from there to the break.
  TCodingState Resume;
  std::vector<uint8_t> Prefix;

  bool ParseHeader(const uint8_t* bytes, size_t size, size_t& scanData);
  bool ParseHuffman(const uint8_t* segment, size_t length);
  bool ParseFrame(const uint8_t* segment, size_t length, std::vector<TComponent>& frame);
  bool ParseScan(const uint8_t* segment, size_t length, const std::vector<TComponent>& frame);

  TStep DecodeMcu(const uint8_t* bytes, size_t size, TCodingState& state) const;
};

namespace {

int Load(const uint8_t* bytes, size_t size, TCodingState& state, bool& marker) {
  if (state.Next >= size) return -1;
  const uint8_t byte = bytes[state.Next];
  if (byte == JpegMarker::kPrefix) {
    if (state.Next + 1 >= size) return -1;
    if (bytes[state.Next + 1] != JpegMarker::kStuffedZero) {
      marker = true;
      return -1;
    }
    state.Current = state.Next;
    state.Next += 2;
  } else {
    state.Current = state.Next++;
  }
  state.Bits = byte;
  state.BitCount = 8;
  return 0;
}

// One bit; -1 when the bytes end, -2 at a marker.
int ReadBit(const uint8_t* bytes, size_t size, TCodingState& state) {
  if (state.BitCount == 0) {
    bool marker = false;
    if (Load(bytes, size, state, marker) < 0) return marker ? -2 : -1;
  }
  --state.BitCount;
  return static_cast<int>((state.Bits >> state.BitCount) & 1);
}

TStep StepOf(int bit) { return bit == -1 ? TStep::OutOfBytes : TStep::Fault; }

// A symbol of `table`, or a negative step code.
int DecodeSymbol(const THuffmanTable& table, const uint8_t* bytes, size_t size,
                 TCodingState& state, TStep& failed) {
  int code = 0;
  for (int length = 1; length <= 16; ++length) {
    const int bit = ReadBit(bytes, size, state);
    if (bit < 0) {
      failed = StepOf(bit);
      return -1;
    }
    code = (code << 1) | bit;
    if (table.MaxCode[length] >= 0 && code <= table.MaxCode[length] &&
        code >= table.MinCode[length]) {
      return table.Values[static_cast<size_t>(table.ValuePointer[length] + code -
                                              table.MinCode[length])];
    }
  }
  failed = TStep::Fault;
  return -1;
}

bool ReadExtended(int category, const uint8_t* bytes, size_t size, TCodingState& state,
                  TStep& failed, int& value) {
  int raw = 0;
  for (int i = 0; i < category; ++i) {
    const int bit = ReadBit(bytes, size, state);
    if (bit < 0) {
      failed = StepOf(bit);
      return false;
    }
    raw = (raw << 1) | bit;
  }
  value = category == 0 || raw >= (1 << (category - 1)) ? raw : raw - (1 << category) + 1;
  return true;
}

// Any marker may be preceded by fill bytes FF; the decoder skips them.
size_t PastFill(const uint8_t* bytes, size_t size, size_t at) {
  while (at + 1 < size && bytes[at] == JpegMarker::kPrefix && bytes[at + 1] == JpegMarker::kPrefix) {
    ++at;
  }
  return at;
}

// At a restart interval's end: byte-aligned, the expected RSTn.
TStep TakeRestart(const uint8_t* bytes, size_t size, TCodingState& state, int interval) {
  state.BitCount = 0;
  state.Next = PastFill(bytes, size, state.Next);
  if (state.Next + 1 >= size) return TStep::OutOfBytes;
  if (bytes[state.Next] != JpegMarker::kPrefix ||
      bytes[state.Next + 1] != 0xD0 + state.RestartsDone % 8) {
    return bytes[state.Next] == JpegMarker::kPrefix &&
                   bytes[state.Next + 1] == JpegMarker::kEndOfImage
               ? TStep::EndOfImage
               : TStep::Fault;
  }
  state.Next += 2;
  state.McusToRestart = interval;
  ++state.RestartsDone;
  return TStep::Done;
}

// Whether the bytes at the reader's stop are an end-of-image marker.
bool AtEndOfImage(const uint8_t* bytes, size_t size, const TCodingState& state) {
  const size_t at = PastFill(bytes, size, state.Next);
  return at + 1 < size && bytes[at] == JpegMarker::kPrefix &&
         bytes[at + 1] == JpegMarker::kEndOfImage;
}

}  // namespace

bool THuffmanContinuation::TDecoding::ParseHuffman(const uint8_t* segment, size_t length) {
  size_t at = 0;
  while (at < length) {
    if (at + 17 > length) return false;
    const int kind = segment[at] >> 4;
    const int id = segment[at] & 15;
    if (kind > 1 || id > 3) return false;
    THuffmanTable table;
    int total = 0;
    std::array<int, 17> counts{};
    for (int bits = 1; bits <= 16; ++bits) total += counts[bits] = segment[at + bits];
    at += 17;
    if (total > 256 || at + static_cast<size_t>(total) > length) return false;
    table.Values.assign(segment + at, segment + at + total);
    at += static_cast<size_t>(total);
    int code = 0;
    int pointer = 0;
    for (int bits = 1; bits <= 16; ++bits) {
      table.ValuePointer[bits] = pointer;
      table.MinCode[bits] = code;
      table.MaxCode[bits] = counts[bits] > 0 ? code + counts[bits] - 1 : -1;
      pointer += counts[bits];
      code = (code + counts[bits]) << 1;
    }
    table.Defined = true;
    (kind == 0 ? DcTables : AcTables)[static_cast<size_t>(id)] = std::move(table);
  }
  return true;
}

bool THuffmanContinuation::TDecoding::ParseFrame(const uint8_t* segment, size_t length,
                                                 std::vector<TComponent>& frame) {
  if (length < 6 || segment[0] != 8) return false;
  const int height = segment[1] * 256 + segment[2];
  const int width = segment[3] * 256 + segment[4];
  const int count = segment[5];
  if (height == 0 || width == 0 || count < 1 || count > 4 ||
      length < 6 + 3 * static_cast<size_t>(count)) {
    return false;
  }
  int maxHorizontal = 1;
  int maxVertical = 1;
  for (int i = 0; i < count; ++i) {
    TComponent component;
    component.Id = segment[6 + 3 * i];
    component.Horizontal = segment[7 + 3 * i] >> 4;
    component.Vertical = segment[7 + 3 * i] & 15;
    if (component.Horizontal < 1 || component.Horizontal > 4 || component.Vertical < 1 ||
        component.Vertical > 4) {
      return false;
    }
    maxHorizontal = std::max(maxHorizontal, component.Horizontal);
    maxVertical = std::max(maxVertical, component.Vertical);
    frame.push_back(component);
  }
  if (count == 1) {
    // One component alone is coded block by block, its MCU one block.
    frame[0].Horizontal = frame[0].Vertical = 1;
    McusPerRow = (width + 7) / 8;
    const int rows = (height + 7) / 8;
    McuCount = int64_t{McusPerRow} * rows;
    return true;
  }
  McusPerRow = (width + 8 * maxHorizontal - 1) / (8 * maxHorizontal);
  const int rows = (height + 8 * maxVertical - 1) / (8 * maxVertical);
  McuCount = int64_t{McusPerRow} * rows;
  return true;
}

// A single scan that holds every component of the frame; anything else is not read here.
bool THuffmanContinuation::TDecoding::ParseScan(const uint8_t* segment, size_t length,
                                                const std::vector<TComponent>& frame) {
  if (length < 1) return false;
  const size_t count = segment[0];
  if (count != frame.size() || length < 1 + 2 * count + 3) return false;
  for (size_t i = 0; i < count; ++i) {
    const auto found = std::find_if(frame.begin(), frame.end(), [&](const TComponent& c) {
      return c.Id == segment[1 + 2 * i];
    });
    if (found == frame.end()) return false;
    TComponent component = *found;
    component.DcTable = segment[2 + 2 * i] >> 4;
    component.AcTable = segment[2 + 2 * i] & 15;
    if (component.DcTable > 3 || component.AcTable > 3 ||
        !DcTables[static_cast<size_t>(component.DcTable)].Defined ||
        !AcTables[static_cast<size_t>(component.AcTable)].Defined) {
      return false;
    }
    Components.push_back(component);
  }
  const uint8_t* spectral = segment + 1 + 2 * count;
  return spectral[0] == 0 && spectral[1] == 63 && spectral[2] == 0;
}

// The header up to the first scan's data: its tables, a baseline frame and its scan.
bool THuffmanContinuation::TDecoding::ParseHeader(const uint8_t* bytes, size_t size,
                                                  size_t& scanData) {
  if (size < 4 || bytes[0] != JpegMarker::kPrefix || bytes[1] != JpegMarker::kStartOfImage) {
    return false;
  }
  std::vector<TComponent> frame;
  size_t at = 2;
  while (at + 4 <= size) {
    if (bytes[at] != JpegMarker::kPrefix) return false;
    const uint8_t code = bytes[at + 1];
    if (code == JpegMarker::kPrefix) {
      ++at;
      continue;
    }
    const size_t length = static_cast<size_t>(bytes[at + 2] * 256 + bytes[at + 3]);
    if (length < 2 || at + 2 + length > size) return false;
    const uint8_t* segment = bytes + at + 4;
    const size_t body = length - 2;
    if (code == 0xC4) {
      if (!ParseHuffman(segment, body)) return false;
    } else if (code == 0xC0 || code == 0xC1) {
      if (!frame.empty() || !ParseFrame(segment, body, frame)) return false;
    } else if (code == JpegMarker::kDefineRestart) {
      if (body < 2) return false;
      RestartInterval = segment[0] * 256 + segment[1];
    } else if (code == JpegMarker::kStartOfScan) {
      if (frame.empty() || !ParseScan(segment, body, frame)) return false;
      scanData = at + 2 + length;
      return true;
    } else if (code >= JpegMarker::kFirstFrame && code <= JpegMarker::kLastFrame) {
      return false;  // progressive, lossless, arithmetic: not read here
    }
    at += 2 + length;
  }
  return false;
}

// One MCU, its coefficients checked and let go: only whether the data reads matters here.
TStep THuffmanContinuation::TDecoding::DecodeMcu(const uint8_t* bytes, size_t size,
                                                 TCodingState& state) const {
  if (RestartInterval > 0) {
    if (state.McusToRestart == 0 && state.Mcu > 0) {
      const TStep restart = TakeRestart(bytes, size, state, RestartInterval);
      if (restart != TStep::Done) return restart;
    }
    if (state.Mcu == 0) state.McusToRestart = RestartInterval;
    --state.McusToRestart;
  }
  for (const TComponent& c : Components) {
    const THuffmanTable& dc = DcTables[static_cast<size_t>(c.DcTable)];
    const THuffmanTable& ac = AcTables[static_cast<size_t>(c.AcTable)];
    for (int block = 0; block < c.Horizontal * c.Vertical; ++block) {
      TStep failed = TStep::Fault;
      const int category = DecodeSymbol(dc, bytes, size, state, failed);
      int difference = 0;
      if (category < 0) return failed;
      if (category > 11) return TStep::Fault;
      if (!ReadExtended(category, bytes, size, state, failed, difference)) return failed;
      for (int k = 1; k < 64; ++k) {
        const int symbol = DecodeSymbol(ac, bytes, size, state, failed);
        if (symbol < 0) return failed;
        const int run = symbol >> 4;
        const int bits = symbol & 15;
        if (bits == 0) {
          if (run != 15) break;
          k += 15;
          continue;
        }
        k += run;
        if (k > 63) return TStep::Fault;
        int value = 0;
        if (!ReadExtended(bits, bytes, size, state, failed, value)) return failed;
      }
    }
  }
  ++state.Mcu;
  return TStep::Done;
}

THuffmanContinuation::THuffmanContinuation(std::unique_ptr<TDecoding> decoding)
    : Decoding(std::move(decoding)) {}

THuffmanContinuation::~THuffmanContinuation() = default;

std::unique_ptr<THuffmanContinuation> THuffmanContinuation::FromFirstPiece(
    const uint8_t* firstPiece, size_t size) {
  auto decoding = std::make_unique<TDecoding>();
  size_t scanData = 0;
  if (!decoding->ParseHeader(firstPiece, size, scanData) || decoding->McusPerRow <= 0) {
    return nullptr;
  }
  TCodingState state;
  state.Next = scanData;
  for (;;) {
    if (state.Mcu >= decoding->McuCount) return nullptr;  // whole before the break
    const TCodingState before = state;
    const TStep step = decoding->DecodeMcu(firstPiece, size, state);
    if (step == TStep::OutOfBytes) {
      decoding->Resume = before;
      break;
    }
    if (step != TStep::Done) return nullptr;  // its own data does not read up to the break
  }
  const size_t from = decoding->Resume.FirstByte();
  decoding->Prefix.assign(firstPiece + from, firstPiece + size);
  decoding->Resume.Next -= from;
  decoding->Resume.Current -= std::min(from, decoding->Resume.Current);
  return std::unique_ptr<THuffmanContinuation>(new THuffmanContinuation(std::move(decoding)));
}

bool THuffmanContinuation::Carries(const uint8_t* candidate, size_t size) const {
  std::vector<uint8_t> bytes = Decoding->Prefix;
  bytes.insert(bytes.end(), candidate, candidate + size);
  TCodingState state = Decoding->Resume;
  const int64_t lastMcu =
      std::min(Decoding->McuCount, state.Mcu + int64_t{kRowsTried} * Decoding->McusPerRow);
  while (state.Mcu < lastMcu) {
    switch (Decoding->DecodeMcu(bytes.data(), bytes.size(), state)) {
      case TStep::Done:
        continue;
      case TStep::OutOfBytes:
      case TStep::EndOfImage:
        return true;
      case TStep::Fault:
        return AtEndOfImage(bytes.data(), bytes.size(), state);
    }
  }
  return true;
}
