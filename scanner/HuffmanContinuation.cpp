#include "scanner/HuffmanContinuation.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "scanner/HuffmanBits.h"
#include "scanner/JpegRules.h"
#include "scanner/SeamCheck.h"

using namespace HuffmanBits;

namespace {

struct TComponent {
  int Id = 0;
  int Horizontal = 1;
  int Vertical = 1;
  int DcTable = 0;
  int AcTable = 0;
  int QuantTable = 0;
  int QuantDc = 0;  // the DC's quantiser; 0 when the photo defines none for it
  // Samples per block side in the eighth-size picture: 2 where libjpeg decodes the
  // component's blocks at 2x2 rather than upsampling them (the chroma of 4:2:0).
  int Scale = 1;
  std::array<int, 25> Quantisers{};  // of the coefficients the 2x2 decode uses
};

// The coefficients a 2x2 inverse DCT uses are those of rows and columns 0, 1, 3, 5, 7: their
// place among those 25 (5 by 5), or -1.
constexpr int ReducedIndex(int position) {
  return position == 0 ? 0 : position == 1 ? 1 : position % 2 == 1 ? position / 2 + 1 : -1;
}

constexpr int ReducedSlot(int natural) {
  const int row = ReducedIndex(natural / 8);
  const int column = ReducedIndex(natural % 8);
  return row < 0 || column < 0 ? -1 : row * 5 + column;
}

constexpr std::array<int, 64> ReducedSlots() {
  std::array<int, 64> slots{};
  for (int k = 0; k < 64; ++k) slots[size_t(k)] = ReducedSlot(kNaturalOrder[size_t(k)]);
  return slots;
}

constexpr std::array<int, 64> kReducedSlotOfZigZag = ReducedSlots();

// The first piece's bytes from the resume point on (`prefix`), then `most` of the
// candidate's at most, fetched into `fetched`.
TSource CandidateSource(const std::vector<uint8_t>& prefix, std::vector<uint8_t>& fetched,
                        const THuffmanContinuation::TFetch& fetch, size_t most) {
  TSource source;
  source.Head = prefix.data();
  source.HeadSize = prefix.size();
  source.Tail = &fetched;
  source.TailMost = most;
  source.Fetch = &fetch;
  return source;
}

}  // namespace

// Where the decoding stands: the bit reader, the MCU, what the next restart expects and
// the DC predictors, which give each block's level.
struct THuffmanContinuation::TCodingState {
  TReader Reader;
  int64_t Mcu = 0;
  int RestartsDone = 0;
  int McusToRestart = 0;
  std::array<int64_t, 4> Predictors{};
};

namespace {

using TCodingState = THuffmanContinuation::TCodingState;

// At a restart interval's end: byte-aligned, the expected RSTn. Whole bytes still loaded
// are data where the marker should be.
TStep TakeRestart(TSource& source, TCodingState& state, int interval) {
  TReader& reader = state.Reader;
  if (reader.Count >= 8) return TStep::Fault;
  reader.Count = 0;
  reader.Bits = 0;
  reader.Stop = TReader::TStop::None;
  reader.Next = PastFill(source, reader.Next);
  if (!source.Has(reader.Next + 1)) return TStep::OutOfBytes;
  if (source.At(reader.Next) != JpegMarker::kPrefix ||
      source.At(reader.Next + 1) != 0xD0 + state.RestartsDone % 8) {
    return EndOfImageAt(source, reader.Next) ? TStep::EndOfImage : TStep::Fault;
  }
  reader.Next += 2;
  state.McusToRestart = interval;
  ++state.RestartsDone;
  state.Predictors.fill(0);
  return TStep::Done;
}

// The level of a block's eighth-size sample, as libjpeg's 1x1 inverse DCT gives it: the
// DC, which the decoder keeps in 16 bits, dequantised, an eighth of it, level-shifted.
uint8_t LevelOf(int64_t predictor, int quantiser) {
  const int coefficient = static_cast<int16_t>(predictor);
  return static_cast<uint8_t>(std::clamp(((coefficient * quantiser + 4) >> 3) + 128, 0, 255));
}

uint8_t Clamped(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

int64_t Descale(int64_t value, int bits) { return (value + (int64_t{1} << (bits - 1))) >> bits; }

// libjpeg's 2x2 inverse DCT (jpeg_idct_2x2), from the 25 coefficients it uses, dequantised.
// The odd part of one 1-D pass over the values at reduced places 1..4.
int64_t OddPart(int64_t at1, int64_t at3, int64_t at5, int64_t at7) {
  return at7 * -5906 + at5 * 6967 + at3 * -10426 + at1 * 29692;
}

void Decode2x2(const std::array<int64_t, 25>& c, uint8_t top[2], uint8_t bottom[2]) {
  std::array<int64_t, 10> work{};  // two rows of five columns
  for (int j = 0; j < 5; ++j) {
    const int64_t even = c[size_t(j)] * (int64_t{1} << 15);
    const int64_t odd = OddPart(c[size_t(5 + j)], c[size_t(10 + j)], c[size_t(15 + j)],
                                c[size_t(20 + j)]);
    work[size_t(j)] = Descale(even + odd, 13);
    work[size_t(5 + j)] = Descale(even - odd, 13);
  }
  uint8_t* out[2] = {top, bottom};
  for (int r = 0; r < 2; ++r) {
    const int64_t* w = work.data() + 5 * r;
    const int64_t even = w[0] * (int64_t{1} << 15);
    const int64_t odd = OddPart(w[1], w[2], w[3], w[4]);
    out[r][0] = Clamped(static_cast<int>(Descale(even + odd, 20)) + 128);
    out[r][1] = Clamped(static_cast<int>(Descale(even - odd, 20)) + 128);
  }
}

// YCbCr to RGB as libjpeg converts it, in 16-bit fixed point.
void ToRgb(uint8_t* sample) {
  const int y = sample[0];
  const int cb = sample[1] - 128;
  const int cr = sample[2] - 128;
  constexpr int kHalf = 1 << 15;
  sample[0] = Clamped(y + ((91881 * cr + kHalf) >> 16));
  sample[1] = Clamped(y + ((-22554 * cb - 46802 * cr + kHalf) >> 16));
  sample[2] = Clamped(y + ((116130 * cb + kHalf) >> 16));
}

}  // namespace

// The eighth-size picture's blocks for a few bands of blocks (MCU rows), one level each,
// per component, in a ring that keeps the last `Capacity` bands decoded, and the byte of
// the photo where each band's data ended.
struct TBandLevels {
  int Capacity = 0;
  std::vector<std::vector<uint8_t>> ByComponent;
  std::vector<size_t> Columns;  // blocks of a band's row, per component
  std::vector<int> Rows;        // block rows of a band, per component
  std::vector<int64_t> Ends;
  int64_t Origin = 0;  // the byte of the photo that the decoded bytes begin at

  int64_t& End(int64_t band) { return Ends[static_cast<size_t>(band % Capacity)]; }

  uint8_t* Row(size_t component, int64_t band, int row) {
    const auto slot = static_cast<size_t>(band % Capacity);
    return ByComponent[component].data() +
           (slot * size_t(Rows[component]) + size_t(row)) * Columns[component];
  }
};

struct THuffmanContinuation::TDecoding {
  std::array<THuffmanTable, 4> DcTables;
  std::array<THuffmanTable, 4> AcTables;
  std::array<std::array<int, 64>, 4> Quantisers{};  // in natural order; 0: not defined
  std::vector<TComponent> Components;  // of the scan, in its order
  int Width = 0;
  int Height = 0;
  bool Interleaved = true;
  int AdobeTransform = -1;  // none without an Adobe segment
  bool RgbAsCoded = false;  // an Adobe transform 0, or components named R, G, B
  int McusPerRow = 0;
  int64_t Bands = 0;  // MCU rows
  int64_t McuCount = 0;
  int RestartInterval = 0;
  int RowsPerBand = 1;
  int ColumnsPerUnit = 1;
  // Bands of the picture kept before the band of the break, and decoded after it, for
  // SeamAt to see all the rows it looks at around the join.
  int BandsBefore = 0;
  int BandsAfter = 0;
  // Whether the picture across the join is judged: every component has its quantiser.
  bool JudgesPicture = false;
  // The resume point, the first piece's bytes from there to the break, and the levels of
  // the bands up to it.
  TCodingState Resume;
  int64_t PrefixFrom = 0;  // the byte of the photo that the prefix begins at
  std::vector<uint8_t> Prefix;
  TBandLevels Levels;
  // The levels as a candidate carries them on, kept between candidates to spare allocations.
  mutable TBandLevels CandidateLevels;

  bool ParseHeader(const uint8_t* bytes, size_t size, size_t& scanData);
  bool ParseHuffman(const uint8_t* segment, size_t length);
  bool ParseQuantisers(const uint8_t* segment, size_t length);
  bool ParseFrame(const uint8_t* segment, size_t length, std::vector<TComponent>& frame);
  bool ParseScan(const uint8_t* segment, size_t length, const std::vector<TComponent>& frame);
  void PlanPicture();

  TStep DecodeMcu(TSource& source, TCodingState& state, TBandLevels* levels) const;
  TDecodedRows RowsAround(TBandLevels& levels, int64_t joinBand) const;
};


bool THuffmanContinuation::TDecoding::ParseHuffman(const uint8_t* segment, size_t length) {
  return ParseHuffmanTables(segment, length, DcTables, AcTables);
}

bool THuffmanContinuation::TDecoding::ParseQuantisers(const uint8_t* segment, size_t length) {
  size_t at = 0;
  while (at < length) {
    const int precision = segment[at] >> 4;
    const int id = segment[at] & 15;
    const size_t body = precision == 0 ? 64 : 128;
    if (precision > 1 || id > 3 || at + 1 + body > length) return false;
    const uint8_t* values = segment + at + 1;
    for (size_t k = 0; k < 64; ++k) {
      Quantisers[size_t(id)][size_t(kNaturalOrder[k])] =
          precision == 0 ? values[k] : values[2 * k] << 8 | values[2 * k + 1];
    }
    at += 1 + body;
  }
  return true;
}

bool THuffmanContinuation::TDecoding::ParseFrame(const uint8_t* segment, size_t length,
                                                 std::vector<TComponent>& frame) {
  TFrameHeader header;
  if (!ReadFrameHeader(segment, length, header)) return false;
  Height = header.Height;
  Width = header.Width;
  const int count = static_cast<int>(header.Components.size());
  const int maxHorizontal = header.MaxHorizontal;
  const int maxVertical = header.MaxVertical;
  for (const TFrameSampling& sampling : header.Components) {
    TComponent component;
    component.Id = sampling.Id;
    component.Horizontal = sampling.Horizontal;
    component.Vertical = sampling.Vertical;
    component.QuantTable = sampling.QuantTable;
    frame.push_back(component);
  }
  if (count == 1) {
    // One component alone is coded block by block, its MCU one block.
    frame[0].Horizontal = frame[0].Vertical = 1;
    Interleaved = false;
    McusPerRow = (Width + 7) / 8;
    Bands = (Height + 7) / 8;
  } else {
    McusPerRow = (Width + 8 * maxHorizontal - 1) / (8 * maxHorizontal);
    Bands = (Height + 8 * maxVertical - 1) / (8 * maxVertical);
    RowsPerBand = maxVertical;
    ColumnsPerUnit = maxHorizontal;
  }
  McuCount = int64_t{McusPerRow} * Bands;
  RgbAsCoded = RgbAsCoded || (count == 3 && frame[0].Id == 'R' && frame[1].Id == 'G' &&
                              frame[2].Id == 'B');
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
    const auto& quantisers = Quantisers[static_cast<size_t>(component.QuantTable)];
    component.QuantDc = quantisers[0];
    for (int natural = 0; natural < 64; ++natural) {
      const int slot = ReducedSlot(natural);
      if (slot >= 0) component.Quantisers[size_t(slot)] = quantisers[size_t(natural)];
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
    } else if (code == JpegMarker::kQuantization) {
      if (!ParseQuantisers(segment, body)) return false;
    } else if (code == 0xC0 || code == 0xC1) {
      if (!frame.empty() || !ParseFrame(segment, body, frame)) return false;
    } else if (code == JpegMarker::kDefineRestart) {
      if (body < 2) return false;
      RestartInterval = segment[0] * 256 + segment[1];
    } else if (code == 0xEE) {
      // Adobe: its transform 0 says the components are RGB or CMYK as they are.
      if (body >= 12 && std::memcmp(segment, "Adobe", 5) == 0) {
        AdobeTransform = segment[11];
        RgbAsCoded = RgbAsCoded || AdobeTransform == 0;
      }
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

// SeamAt looks at the rows within four of the band the join falls in (or the band before,
// when the join falls on a band's start) and at rows as far apart as a band and one: the
// window holds them all.
void THuffmanContinuation::TDecoding::PlanPicture() {
  // Four components other than plain CMYK (YCCK) would need libjpeg's conversion.
  JudgesPicture = std::all_of(Components.begin(), Components.end(),
                              [](const TComponent& c) { return c.QuantDc > 0; }) &&
                  (Components.size() != 4 || AdobeTransform <= 0);
  // As libjpeg scales a component whose blocks cover twice the picture's least block.
  for (TComponent& c : Components) {
    c.Scale = Interleaved && ColumnsPerUnit % (2 * c.Horizontal) == 0 &&
                      RowsPerBand % (2 * c.Vertical) == 0
                  ? 2
                  : 1;
  }
  const int perBand = RowsPerBand;
  BandsBefore = 1 + (std::max(4, perBand + 2) + perBand - 1) / perBand;
  BandsAfter = std::max(perBand + 3, 2 * perBand + 1) / perBand;
  Levels.Capacity = BandsBefore + 1 + BandsAfter;
  Levels.Ends.resize(size_t(Levels.Capacity));
  for (const TComponent& c : Components) {
    Levels.Columns.push_back(size_t(McusPerRow) * size_t(c.Horizontal * c.Scale));
    Levels.Rows.push_back(c.Vertical * c.Scale);
    Levels.ByComponent.emplace_back(size_t(Levels.Capacity) * size_t(c.Vertical * c.Scale) *
                                    size_t(McusPerRow) * size_t(c.Horizontal * c.Scale));
  }
}

namespace {

// The AC coefficients of one block, checked; with `reduced`, those of its 2x2 decode go to
// `coefficients`, dequantised.
TStep DecodeAc(const THuffmanTable& ac, TSource& source, TReader& reader,
               const TComponent* reduced, std::array<int64_t, 25>& coefficients) {
  TStep step = TStep::Done;
  for (int k = 1; k < 64; ++k) {
    if (reader.Count < 32) Fill(source, reader);
    const TFastAc fast = reader.Count >= kAcLookBits
                             ? ac.FastAc[reader.Bits >> (reader.Count - kAcLookBits) &
                                         ((1u << kAcLookBits) - 1)]
                             : TFastAc{};
    int value = 0;
    if (fast.Bits != 0) {
      reader.Count -= fast.Bits;
      if (fast.Run == kEndOfBlock) break;
      if (fast.Value == 0) {
        k += 15;
        continue;
      }
      k += fast.Run;
      value = fast.Value;
    } else {
      const int symbol = DecodeSymbol(ac, source, reader, step);
      if (symbol < 0) break;
      const int run = symbol >> 4;
      const int extra = symbol & 15;
      if (extra == 0) {
        if (run != 15) break;
        k += 15;
        continue;
      }
      k += run;
      if (k <= 63 && !ReadExtended(extra, source, reader, step, value)) break;
    }
    if (k > 63) {
      step = TStep::Fault;
      break;
    }
    if (reduced == nullptr) continue;
    const int slot = kReducedSlotOfZigZag[size_t(k)];
    if (slot >= 0) coefficients[size_t(slot)] = int64_t{value} * reduced->Quantisers[size_t(slot)];
  }
  return step;
}

}  // namespace

// One MCU, its coefficients checked; each block's DC level goes to `levels` when given.
TStep THuffmanContinuation::TDecoding::DecodeMcu(TSource& source, TCodingState& state,
                                                 TBandLevels* levels) const {
  if (RestartInterval > 0) {
    if (state.McusToRestart == 0 && state.Mcu > 0) {
      const TStep restart = TakeRestart(source, state, RestartInterval);
      if (restart != TStep::Done) return restart;
    }
    if (state.Mcu == 0) state.McusToRestart = RestartInterval;
    --state.McusToRestart;
  }
  TReader& reader = state.Reader;
  std::array<int64_t, 25> coefficients;  // of a block decoded 2x2
  const int64_t band = state.Mcu / McusPerRow;
  const size_t column = size_t(state.Mcu % McusPerRow);
  for (size_t index = 0; index < Components.size(); ++index) {
    const TComponent& c = Components[index];
    const THuffmanTable& dc = DcTables[static_cast<size_t>(c.DcTable)];
    for (int block = 0; block < c.Horizontal * c.Vertical; ++block) {
      TStep failed = TStep::Fault;
      const int category = DecodeSymbol(dc, source, reader, failed);
      int difference = 0;
      if (category < 0) return failed;
      if (category > 11) return TStep::Fault;
      if (!ReadExtended(category, source, reader, failed, difference)) return failed;
      state.Predictors[index] += difference;
      const bool reduced = levels != nullptr && c.Scale == 2;
      if (reduced) {
        coefficients.fill(0);
        coefficients[0] = int64_t{static_cast<int16_t>(state.Predictors[index])} * c.Quantisers[0];
      }
      const TStep ac = DecodeAc(AcTables[static_cast<size_t>(c.AcTable)], source, reader,
                                reduced ? &c : nullptr, coefficients);
      if (ac != TStep::Done) return ac;
      if (levels == nullptr) continue;
      const size_t x = (column * size_t(c.Horizontal) + size_t(block % c.Horizontal)) * size_t(c.Scale);
      const int y = block / c.Horizontal * c.Scale;
      if (reduced) {
        Decode2x2(coefficients, levels->Row(index, band, y) + x, levels->Row(index, band, y + 1) + x);
      } else {
        levels->Row(index, band, y)[x] = LevelOf(state.Predictors[index], c.QuantDc);
      }
    }
  }
  ++state.Mcu;
  if (levels != nullptr && state.Mcu % McusPerRow == 0)
    levels->End(band) = levels->Origin + int64_t(reader.Next) - reader.Count / 8;
  return TStep::Done;
}

// The eighth-size rows of the bands kept around `joinBand`, as libjpeg gives them, each
// with the byte its band's data ended at, as libjpeg's reading has gone when it gives them.
TDecodedRows THuffmanContinuation::TDecoding::RowsAround(TBandLevels& levels,
                                                         int64_t joinBand) const {
  const int64_t firstBand = std::max<int64_t>(0, joinBand - BandsBefore);
  const int64_t lastBand = std::min<int64_t>(Bands - 1, joinBand + BandsAfter);
  const int width = (Width + 7) / 8;
  const int64_t height = (Height + 7) / 8;
  TDecodedRows rows;
  rows.Components = static_cast<int>(Components.size());
  rows.RowsPerBand = RowsPerBand;
  rows.ColumnsPerUnit = ColumnsPerUnit;
  rows.RowBytes = size_t(width) * size_t(rows.Components);
  const int maxHorizontal = ColumnsPerUnit;
  const int maxVertical = RowsPerBand;
  const bool toRgb = rows.Components == 3 && !RgbAsCoded;
  for (int64_t band = firstBand; band <= lastBand; ++band) {
    for (int row = 0; row < RowsPerBand && band * RowsPerBand + row < height; ++row) {
      const size_t at = rows.Samples.size();
      rows.Samples.resize(at + rows.RowBytes);
      uint8_t* out = rows.Samples.data() + at;
      for (size_t index = 0; index < Components.size(); ++index) {
        const TComponent& c = Components[index];
        const uint8_t* blocks = levels.Row(index, band, row * c.Vertical * c.Scale / maxVertical);
        for (int x = 0; x < width; ++x) {
          out[size_t(x) * Components.size() + index] =
              blocks[x * c.Horizontal * c.Scale / maxHorizontal];
        }
      }
      if (toRgb) {
        for (int x = 0; x < width; ++x) ToRgb(out + 3 * size_t(x));
      }
      rows.ReadWhenGiven.push_back(levels.End(band));
    }
  }
  return rows;
}

THuffmanContinuation::THuffmanContinuation(std::unique_ptr<TDecoding> decoding)
    : Decoding(std::move(decoding)) {}

THuffmanContinuation::~THuffmanContinuation() = default;

std::unique_ptr<THuffmanContinuation> THuffmanContinuation::FromFirstPiece(
    const uint8_t* firstPiece, size_t size) {
  return std::move(FromFirstPieceCutAt(firstPiece, {size}).front().Continuation);
}

namespace {

// The most bytes one MCU's coded data can take: 63 coefficients and a DC, each of a code
// and its value bits (31 at most), every byte stuffed; then the bytes the reader loads ahead.
size_t McuBytesMost(const std::vector<TComponent>& components) {
  size_t blocks = 0;
  for (const TComponent& c : components) blocks += size_t(c.Horizontal * c.Vertical);
  return blocks * 512 + 16;
}

// The decoding carried on from `state` through the bytes up to the break at `size`, kept at
// the start of the last MCU that begins before it; none when it does not read up to there,
// `made` then telling why.
using TDecodingPtr = std::unique_ptr<THuffmanContinuation::TDecoding>;

TDecodingPtr DecodeToBreak(TDecodingPtr decoding, const uint8_t* firstPiece, size_t size,
                           TCodingState state, int64_t origin,
                           THuffmanContinuation::TMadeAtBreak& made) {
  TBandLevels* levels = decoding->JudgesPicture ? &decoding->Levels : nullptr;
  TSource source;
  source.Head = firstPiece;
  source.HeadSize = size;
  for (;;) {
    if (state.Mcu >= decoding->McuCount) {
      made.WholeBeforeBreak = true;
      return nullptr;
    }
    const TCodingState before = state;
    const TStep step = decoding->DecodeMcu(source, state, levels);
    if (step == TStep::OutOfBytes) {
      decoding->Resume = before;
      break;
    }
    if (step != TStep::Done) {
      made.FaultsBeforeBreak = step == TStep::Fault;
      return nullptr;  // its own data does not read up to the break
    }
  }
  // The resume point's loaded bits are in its reader; the bytes from its next one on are
  // read again with the candidate's after them.
  TReader& resume = decoding->Resume.Reader;
  decoding->PrefixFrom = origin + static_cast<int64_t>(resume.Next);
  decoding->Prefix.assign(firstPiece + resume.Next, firstPiece + size);
  resume.Next = 0;
  if (resume.Stop == TReader::TStop::End) resume.Stop = TReader::TStop::None;
  return decoding;
}

}  // namespace

std::unique_ptr<THuffmanContinuation> THuffmanContinuation::Made(
    std::unique_ptr<TDecoding> decoding) {
  if (!decoding) return nullptr;
  return std::unique_ptr<THuffmanContinuation>(new THuffmanContinuation(std::move(decoding)));
}

std::vector<THuffmanContinuation::TMadeAtBreak> THuffmanContinuation::FromFirstPieceCutAt(
    const uint8_t* firstPiece, const std::vector<size_t>& cuts) {
  auto decoding = std::make_unique<TDecoding>();
  size_t scanData = 0;
  if (!decoding->ParseHeader(firstPiece, cuts.back(), scanData) || decoding->McusPerRow <= 0) {
    return std::vector<TMadeAtBreak>(cuts.size());
  }
  decoding->PlanPicture();
  TCodingState state;
  state.Reader.Next = scanData;
  return CutAt(std::move(decoding), firstPiece, state, 0, cuts);
}

std::vector<THuffmanContinuation::TMadeAtBreak> THuffmanContinuation::CarriedOnAt(
    const uint8_t* piece, const std::vector<size_t>& cuts) const {
  std::vector<uint8_t> bytes = Decoding->Prefix;
  bytes.insert(bytes.end(), piece, piece + cuts.back());
  std::vector<size_t> shifted;
  for (const size_t cut : cuts) shifted.push_back(Decoding->Prefix.size() + cut);
  auto decoding = std::make_unique<TDecoding>(*Decoding);
  decoding->Levels.Origin = Decoding->PrefixFrom;
  return CutAt(std::move(decoding), bytes.data(), Decoding->Resume, Decoding->PrefixFrom, shifted);
}

// The MCUs that end well before the next cut read the same bytes whatever the cut: they are
// decoded once for all cuts, and each cut's decoding goes on alone from the last of them.
// `bytes` are the photo's from its byte `origin` on; `state` stands at the first of them.
std::vector<THuffmanContinuation::TMadeAtBreak> THuffmanContinuation::CutAt(
    std::unique_ptr<TDecoding> decoding, const uint8_t* bytes, TCodingState state, int64_t origin,
    const std::vector<size_t>& cuts) {
  std::vector<TMadeAtBreak> made(cuts.size());
  TBandLevels* levels = decoding->JudgesPicture ? &decoding->Levels : nullptr;
  TSource source;
  source.Head = bytes;
  source.HeadSize = cuts.back();
  const size_t mcuBytesMost = McuBytesMost(decoding->Components);
  const auto decodeToCut = [&](size_t cut, TDecodingPtr from) {
    made[cut].Continuation = Made(DecodeToBreak(std::move(from), bytes, cuts[cut], state, origin, made[cut]));
  };
  size_t cut = 0;
  while (cut < cuts.size() && cuts[cut] < state.Reader.Next) ++cut;  // its header is not all there
  while (cut + 1 < cuts.size()) {
    if (state.Reader.Next + mcuBytesMost > cuts[cut]) {
      decodeToCut(cut, std::make_unique<TDecoding>(*decoding));
      ++cut;
      continue;
    }
    const bool whole = state.Mcu >= decoding->McuCount;
    const TStep step = whole ? TStep::Done : decoding->DecodeMcu(source, state, levels);
    if (!whole && step == TStep::Done) continue;
    // As for every later cut.
    for (; cut < cuts.size(); ++cut) {
      made[cut].WholeBeforeBreak = whole;
      made[cut].FaultsBeforeBreak = step == TStep::Fault;
    }
    return made;
  }
  if (cut < cuts.size()) decodeToCut(cut, std::move(decoding));
  return made;
}

bool THuffmanContinuation::Carries(const TFetch& fetch, size_t most, size_t ownBytes) const {
  const TDecoding& decoding = *Decoding;
  TSource source = CandidateSource(decoding.Prefix, Fetched, fetch, most);
  TCodingState state = decoding.Resume;
  const int64_t joinBand = state.Mcu / decoding.McusPerRow;
  // Without the picture, two rows of blocks tell what the codes alone can.
  const int64_t lastBand = decoding.JudgesPicture
                               ? std::min(decoding.Bands - 1, joinBand + decoding.BandsAfter)
                               : joinBand + 1;
  const int64_t lastMcu = std::min(decoding.McuCount, (lastBand + 1) * decoding.McusPerRow);
  TBandLevels& levels = decoding.CandidateLevels;
  if (decoding.JudgesPicture) {
    levels = decoding.Levels;
    levels.Origin = decoding.PrefixFrom;
  }
  TBandLevels* keep = decoding.JudgesPicture ? &levels : nullptr;
  while (state.Mcu < lastMcu) {
    switch (decoding.DecodeMcu(source, state, keep)) {
      case TStep::Done:
        continue;
      case TStep::OutOfBytes:
      case TStep::EndOfImage:
        return true;  // too few rows to judge
      case TStep::Marker:
        if (EndOfImageAt(source, state.Reader.Next)) return true;
        [[fallthrough]];
      case TStep::Fault: {
        const size_t read = state.Reader.Next > source.HeadSize ? state.Reader.Next - source.HeadSize : 0;
        return read > ownBytes;  // past its own bytes, its data may have ended
      }
    }
  }
  if (!decoding.JudgesPicture) return true;
  TDecodedRows rows = decoding.RowsAround(levels, joinBand);
  const int64_t join = decoding.PrefixFrom + int64_t(decoding.Prefix.size());
  if (!StepsShowSeamAt(rows, join)) return true;
  // SeamAt places the join in its band by the bytes, taking the band's units as equally
  // long; where the join lies in truth, at the MCU it resumed at, the seam must show too.
  const int64_t width = int64_t(rows.Width());
  const int64_t firstBand = std::max<int64_t>(0, joinBand - decoding.BandsBefore);
  for (size_t row = 0; row < rows.Count(); ++row)
    rows.ReadWhenGiven[row] = (int64_t(row) / decoding.RowsPerBand + 1) * width;
  const int64_t resumeColumn =
      std::min<int64_t>(width, decoding.Resume.Mcu % decoding.McusPerRow * decoding.ColumnsPerUnit);
  return !StepsShowSeamAt(rows, (joinBand - firstBand) * width + resumeColumn);
}

// Bytes between the last row's end and the end-of-image marker that no encoder leaves:
// the last byte's padding, fill bytes, and the loaded bytes a stuffed zero counts twice in.
constexpr int64_t kFitSlack = 24;

// The decodings of one run's candidates so far. Each goes from MCU to MCU until it ends, or
// until it begins an MCU where an earlier one began one: from there on it is that one.
struct THuffmanContinuation::TRunDecodings {
  struct TDecodingOfRun {
    // By MCU from the resume point: the bytes from the one its first bit lies in to the
    // run's end.
    std::vector<uint32_t> LeftAt;
    // How the MCU begun last ended, unless the decoding goes on as another from there.
    TStep End = TStep::OutOfBytes;
    size_t GoesOnAs = SIZE_MAX;
    size_t GoesOnAtMcu = 0;
  };
  int64_t RunEnd = -1;
  std::vector<TDecodingOfRun> Decodings;
  // Where an MCU began, as the reader stood filled there (the card's byte of its next byte
  // to load, and the bits loaded): the decoding and its MCU. Only the places NotedPlace
  // picks.
  std::unordered_map<uint64_t, std::pair<uint32_t, uint32_t>> McuStarts;
};

namespace {

// The bit reader's place as one key whatever the decoding did before: once filled, the
// bytes loaded end at the one whole byte past 56 bits beyond its place.
uint64_t FilledPlace(const TReader& reader, int64_t cardByteOfNext) {
  return uint64_t(cardByteOfNext) << 7 | uint64_t(reader.Count);
}

// About one MCU start in eight, by its place alone: two decodings in step meet at the first
// such start after they fell into step, a few MCUs on, and the notes take an eighth of the
// memory.
bool NotedPlace(uint64_t place) {
  return (place * 0x9E3779B97F4A7C15ull) >> 61 == 0;
}

}  // namespace

// The runs' decodings by their end, and the memory they take, roughly.
struct THuffmanContinuation::TRunNotes::TKept {
  std::unordered_map<int64_t, TRunDecodings> Runs;
  int64_t Bytes = 0;
  int64_t Budget = 0;
};

THuffmanContinuation::TRunNotes::TRunNotes(int64_t budgetBytes) : Kept(std::make_unique<TKept>()) {
  Kept->Budget = budgetBytes;
}

THuffmanContinuation::TRunNotes::~TRunNotes() = default;

namespace {

// What a note of an MCU start takes in the map, and a begun MCU in its decoding.
constexpr int64_t kNoteBytes = 48;
constexpr int64_t kMcuBytes = int64_t{sizeof(uint32_t)};

}  // namespace

// The run's decodings kept in `notes` where they are or have room, else this continuation's
// own, of the last run fitted.
THuffmanContinuation::TRunDecodings& THuffmanContinuation::DecodingsOf(int64_t runEnd,
                                                                      TRunNotes* notes) const {
  if (notes != nullptr) {
    TRunNotes::TKept& kept = *notes->Kept;
    const auto found = kept.Runs.find(runEnd);
    if (found != kept.Runs.end()) return found->second;
    if (kept.Bytes < kept.Budget) {
      TRunDecodings& run = kept.Runs[runEnd];
      run.RunEnd = runEnd;
      return run;
    }
  }
  if (!RunDecodings || RunDecodings->RunEnd != runEnd) {
    RunDecodings = std::make_unique<TRunDecodings>();
    RunDecodings->RunEnd = runEnd;
  }
  return *RunDecodings;
}

THuffmanContinuation::TRunFit THuffmanContinuation::FitOfRun(const TFetch& fetch, int64_t at,
                                                             int64_t runEnd, TRunNotes* notes) const {
  TRunDecodings& run = DecodingsOf(runEnd, notes);
  const size_t notesBefore = run.McuStarts.size();
  const TRunFit fit = FitWithin(run, fetch, at, runEnd);
  if (notes != nullptr && &run != RunDecodings.get()) {
    notes->Kept->Bytes += int64_t(run.McuStarts.size() - notesBefore) * kNoteBytes +
                          int64_t(run.Decodings.back().LeftAt.size()) * kMcuBytes;
  }
  return fit;
}

THuffmanContinuation::TRunFit THuffmanContinuation::FitWithin(TRunDecodings& run,
                                                              const TFetch& fetch, int64_t at,
                                                              int64_t runEnd) const {
  const TDecoding& decoding = *Decoding;
  TSource source = CandidateSource(decoding.Prefix, Fetched, fetch, static_cast<size_t>(runEnd - at));
  TCodingState state = decoding.Resume;
  const size_t own = run.Decodings.size();
  run.Decodings.emplace_back();
  // The restart sequence would make two decodings at one place differ.
  const bool sharesRest = decoding.RestartInterval == 0;
  for (;;) {
    TReader& reader = state.Reader;
    Fill(source, reader);
    const int64_t cardByte = at + int64_t(reader.Next) - int64_t(source.HeadSize);
    // Only once every byte loaded is the candidate's, not the first piece's.
    const bool onCard = reader.Next >= source.HeadSize + 16 && reader.Stop == TReader::TStop::None;
    const uint64_t place = FilledPlace(reader, cardByte);
    if (sharesRest && onCard && NotedPlace(place)) {
      const auto [earlier, fresh] = run.McuStarts.try_emplace(
          place, uint32_t(own), uint32_t(run.Decodings[own].LeftAt.size()));
      if (!fresh) {
        run.Decodings[own].GoesOnAs = earlier->second.first;
        run.Decodings[own].GoesOnAtMcu = earlier->second.second;
        break;
      }
    }
    run.Decodings[own].LeftAt.push_back(uint32_t(runEnd - (cardByte - reader.Count / 8)));
    const TStep step = decoding.DecodeMcu(source, state, nullptr);
    if (step == TStep::Done) continue;
    const bool ended = step == TStep::EndOfImage ||
                       (step == TStep::Marker && EndOfImageAt(source, reader.Next));
    run.Decodings[own].End = ended ? TStep::EndOfImage : step;
    break;
  }
  TRunFit fit = FitAfter(run, own, 0, decoding.McuCount - decoding.Resume.Mcu);
  const std::vector<uint32_t>& begun = run.Decodings[own].LeftAt;
  fit.BytesDecoded = begun.empty() ? 0 : std::max<int64_t>(runEnd - begun.back() - at, 0);
  return fit;
}

void THuffmanContinuation::ForgetRuns() const {
  RunDecodings.reset();
  Fetched = {};
}

// The fit of the decoding `index` of the run, from its MCU `mcu` on, `more` MCUs on.
THuffmanContinuation::TRunFit THuffmanContinuation::FitAfter(const TRunDecodings& run, size_t index,
                                                             size_t mcu, int64_t more) {
  TRunFit fit;
  for (;;) {
    const TRunDecodings::TDecodingOfRun& decoding = run.Decodings[index];
    const int64_t begun = int64_t(decoding.LeftAt.size());
    if (int64_t(mcu) + more < begun) {
      // The last row ends where the MCU after it would begin.
      fit.BytesLeftOver = decoding.LeftAt[size_t(int64_t(mcu) + more)];
      fit.Fit = fit.BytesLeftOver > kFitSlack ? TDataFit::TooLong : TDataFit::Fits;
      return fit;
    }
    if (decoding.GoesOnAs == SIZE_MAX) break;
    more -= begun - int64_t(mcu);
    mcu = decoding.GoesOnAtMcu;
    index = decoding.GoesOnAs;
  }
  const TStep end = run.Decodings[index].End;
  if (end == TStep::EndOfImage) {
    fit.Fit = TDataFit::TooShort;
  } else {
    fit.Faulty = end != TStep::OutOfBytes;
  }
  return fit;
}

bool THuffmanContinuation::Carries(const uint8_t* candidate, size_t size) const {
  const TFetch fetch = [&](uint8_t* into, size_t from, size_t count) {
    const size_t given = from < size ? std::min(count, size - from) : 0;
    if (given > 0) std::memcpy(into, candidate + from, given);
    return given;
  };
  return Carries(fetch, size, size);
}
