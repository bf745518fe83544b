#pragma once
// The Huffman decoding that the continuations of a broken photo share: the tables of a DHT
// segment with their lookups, and a bit reader over the first piece's bytes followed by a
// candidate's, fetched as the decoding reaches them, that stops at a marker.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "scanner/JpegRules.h"

namespace HuffmanBits {

// Copies the candidate's bytes [from, from + count) to `into`; returns how many it had.
using TFetch = std::function<size_t(uint8_t* into, size_t from, size_t count)>;

// Codes of up to this many bits are decoded by one look into a table.
inline constexpr int kLookBits = 9;
// Candidate bytes fetched at a time: most candidates fail within the first few kilobytes.
inline constexpr size_t kFetchChunk = size_t{16} << 10;

// Codes of AC coefficients are decoded with the value bits after them by one look into a
// table of this many bits, when both lie in them.
inline constexpr int kAcLookBits = 11;
inline constexpr uint8_t kEndOfBlock = 0xFF;

// An AC code and its value bits as one: the bits they take (0: not in the table), the zeros
// before the coefficient (kEndOfBlock for an end of block) and its value (0 for a run of 16
// zeros, as no coded value is 0).
struct TFastAc {
  int16_t Value = 0;
  uint8_t Run = 0;
  uint8_t Bits = 0;
};

struct THuffmanTable {
  bool Defined = false;
  std::array<TFastAc, 1 << kAcLookBits> FastAc{};  // of an AC table
  // By the next kLookBits bits: the code's length << 8 | its symbol; 0 for a longer code.
  std::array<uint16_t, 1 << kLookBits> Fast{};
  std::array<int, 17> MinCode{};
  std::array<int, 17> MaxCode{};  // -1: no code of that length
  std::array<int, 17> ValuePointer{};
  std::vector<uint8_t> Values;
};

// By the position in the zig-zag order, the coefficient's place in the block, row by row.
inline constexpr std::array<int, 64> kNaturalOrder = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

enum class TStep { Done, OutOfBytes, EndOfImage, Marker, Fault };

// The bytes the decoding reads: a first part held in memory (the first piece, or the part
// of it from the resume point on), then the candidate's bytes, fetched as they are reached.
struct TSource {
  const uint8_t* Head = nullptr;
  size_t HeadSize = 0;
  std::vector<uint8_t>* Tail = nullptr;
  size_t TailSize = 0;
  size_t TailMost = 0;
  const TFetch* Fetch = nullptr;

  size_t Size() const { return HeadSize + TailSize; }
  uint8_t At(size_t at) const { return at < HeadSize ? Head[at] : (*Tail)[at - HeadSize]; }
  // Whether byte `at` is there, fetching the candidate's bytes up to it when it can.
  bool Has(size_t at) { return at < Size() || Grow(at); }

 private:
  bool Grow(size_t at) {
    if (Fetch == nullptr) return false;
    while (at >= Size() && TailSize < TailMost) {
      const size_t wanted = std::min(kFetchChunk, TailMost - TailSize);
      // Grown by doubling: most candidates are given up within the first chunks.
      if (Tail->size() < TailSize + wanted)
        Tail->resize(std::min(TailMost, std::max(2 * Tail->size(), TailSize + wanted)));
      const size_t got = (*Fetch)(Tail->data() + TailSize, TailSize, wanted);
      TailSize += got;
      if (got < wanted) TailMost = TailSize;
    }
    return at < Size();
  }
};

// A bit reader that loads whole bytes ahead, stopping at a marker or the bytes' end.
struct TReader {
  enum class TStop : uint8_t { None, End, Marker };
  size_t Next = 0;  // the next byte to load
  uint64_t Bits = 0;
  int Count = 0;  // bits loaded and not used yet, the lowest of Bits
  TStop Stop = TStop::None;
};

// The bytes from `at` on when the next eight are held in one piece; null otherwise.
inline const uint8_t* HeldRun(const TSource& source, size_t at) {
  if (at + 8 <= source.HeadSize) return source.Head + at;
  if (at >= source.HeadSize && at + 8 <= source.Size()) {
    return source.Tail->data() + (at - source.HeadSize);
  }
  return nullptr;
}

inline bool HoldsMarkerPrefix(const uint8_t* bytes, int count) {
  for (int i = 0; i < count; ++i) {
    if (bytes[i] == JpegMarker::kPrefix) return true;
  }
  return false;
}

// Loads whole bytes until more than 56 bits are loaded, or a marker or the bytes' end stops
// it: once filled, the reader's state depends only on its place in the data.
inline void Fill(TSource& source, TReader& reader) {
  // Whole bytes at once while none of them may begin a marker or a stuffed zero.
  const int room = (64 - reader.Count) / 8;
  const uint8_t* run =
      reader.Stop == TReader::TStop::None && room > 0 ? HeldRun(source, reader.Next) : nullptr;
  if (run != nullptr && !HoldsMarkerPrefix(run, room)) {
    for (int i = 0; i < room; ++i) reader.Bits = reader.Bits << 8 | run[i];
    reader.Next += size_t(room);
    reader.Count += 8 * room;
    return;
  }
  while (reader.Count <= 56 && reader.Stop == TReader::TStop::None) {
    if (!source.Has(reader.Next)) {
      reader.Stop = TReader::TStop::End;
      break;
    }
    const uint8_t byte = source.At(reader.Next);
    if (byte == JpegMarker::kPrefix) {
      if (!source.Has(reader.Next + 1)) {
        reader.Stop = TReader::TStop::End;
        break;
      }
      if (source.At(reader.Next + 1) != JpegMarker::kStuffedZero) {
        reader.Stop = TReader::TStop::Marker;
        break;
      }
      reader.Next += 2;
    } else {
      ++reader.Next;
    }
    reader.Bits = reader.Bits << 8 | byte;
    reader.Count += 8;
  }
}

// The next `count` bits (at most 16), zeros past those loaded.
inline uint32_t Peek(const TReader& reader, int count) {
  const uint64_t mask = (uint64_t{1} << count) - 1;
  if (reader.Count >= count) return static_cast<uint32_t>(reader.Bits >> (reader.Count - count) & mask);
  return static_cast<uint32_t>(reader.Bits << (count - reader.Count) & mask);
}

// Why the bits ran out: the bytes ended, or a marker stands where data should.
inline TStep Stopped(const TReader& reader) {
  return reader.Stop == TReader::TStop::Marker ? TStep::Marker : TStep::OutOfBytes;
}

// A symbol of `table`, or -1 with `failed` saying why.
inline int DecodeSymbol(const THuffmanTable& table, TSource& source, TReader& reader, TStep& failed) {
  if (reader.Count < 16) Fill(source, reader);
  const uint16_t fast = table.Fast[Peek(reader, kLookBits)];
  int length = fast >> 8;
  int symbol = fast & 0xFF;
  if (length == 0) {
    const uint32_t bits = Peek(reader, 16);
    for (length = kLookBits + 1; length <= 16; ++length) {
      const int code = static_cast<int>(bits >> (16 - length));
      if (table.MaxCode[length] >= 0 && code <= table.MaxCode[length] &&
          code >= table.MinCode[length]) {
        break;
      }
    }
    if (length > 16) {
      failed = reader.Count >= 16 ? TStep::Fault : Stopped(reader);
      return -1;
    }
    const int code = static_cast<int>(bits >> (16 - length));
    symbol = table.Values[static_cast<size_t>(table.ValuePointer[length] + code -
                                              table.MinCode[length])];
  }
  if (length > reader.Count) {
    failed = Stopped(reader);
    return -1;
  }
  reader.Count -= length;
  return symbol;
}

inline int ExtendedValue(int raw, int bits) {
  return raw >= (1 << (bits - 1)) ? raw : raw - (1 << bits) + 1;
}

inline bool ReadExtended(int category, TSource& source, TReader& reader, TStep& failed, int& value) {
  if (category == 0) {
    value = 0;
    return true;
  }
  if (reader.Count < category) Fill(source, reader);
  if (reader.Count < category) {
    failed = Stopped(reader);
    return false;
  }
  const int raw = static_cast<int>(Peek(reader, category));
  reader.Count -= category;
  value = ExtendedValue(raw, category);
  return true;
}

// Any marker may be preceded by fill bytes FF; the decoder skips them.
inline size_t PastFill(TSource& source, size_t at) {
  while (source.Has(at + 1) && source.At(at) == JpegMarker::kPrefix &&
         source.At(at + 1) == JpegMarker::kPrefix) {
    ++at;
  }
  return at;
}

inline bool EndOfImageAt(TSource& source, size_t at) {
  at = PastFill(source, at);
  return source.Has(at + 1) && source.At(at) == JpegMarker::kPrefix &&
         source.At(at + 1) == JpegMarker::kEndOfImage;
}

// One component as a frame header lists it: its id, its sampling factors and its quantiser
// table.
struct TFrameSampling {
  int Id = 0;
  int Horizontal = 1;
  int Vertical = 1;
  int QuantTable = 0;
};

// An 8-bit frame header's body: the picture's size and its components, with the largest
// sampling factors among them.
struct TFrameHeader {
  int Height = 0;
  int Width = 0;
  std::vector<TFrameSampling> Components;
  int MaxHorizontal = 1;
  int MaxVertical = 1;
};

// False when the body is short, not of 8-bit samples, of no size, of no or more than four
// components, or has a sampling factor outside 1 to 4.
inline bool ReadFrameHeader(const uint8_t* segment, size_t length, TFrameHeader& frame) {
  if (length < 6 || segment[0] != 8) return false;
  frame.Height = segment[1] * 256 + segment[2];
  frame.Width = segment[3] * 256 + segment[4];
  const size_t count = segment[5];
  if (frame.Height == 0 || frame.Width == 0 || count < 1 || count > 4 || length < 6 + 3 * count) {
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* spec = segment + 6 + 3 * i;
    TFrameSampling sampling{spec[0], spec[1] >> 4, spec[1] & 15, spec[2] & 3};
    if (sampling.Horizontal < 1 || sampling.Horizontal > 4 || sampling.Vertical < 1 ||
        sampling.Vertical > 4) {
      return false;
    }
    frame.MaxHorizontal = std::max(frame.MaxHorizontal, sampling.Horizontal);
    frame.MaxVertical = std::max(frame.MaxVertical, sampling.Vertical);
    frame.Components.push_back(sampling);
  }
  return true;
}

// The tables of a DHT segment's body into `dc` and `ac`, by their ids; false when it is
// not well formed.
bool ParseHuffmanTables(const uint8_t* segment, size_t length, std::array<THuffmanTable, 4>& dc,
                        std::array<THuffmanTable, 4>& ac);

}  // namespace HuffmanBits
