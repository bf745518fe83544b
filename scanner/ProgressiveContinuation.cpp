#include "scanner/ProgressiveContinuation.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "scanner/JpegRules.h"
#include "scanner/ProgressiveJoinCheck.h"

using namespace HuffmanBits;

namespace {

constexpr uint8_t kProgressiveFrame = 0xC2;  // SOF2: progressive, Huffman-coded
constexpr uint8_t kHuffmanTables = 0xC4;     // DHT

struct TFrameComponent {
  int Id = 0;
  int Horizontal = 1;
  int Vertical = 1;
  int64_t BlocksWide = 0;
  int64_t BlocksHigh = 0;
};

enum class TScanKind { DcFirst, DcRefine, AcFirst, AcRefine };

struct TScan {
  std::vector<size_t> Components;  // indices into the frame, in the scan's order
  std::array<int, 4> DcTable{};
  std::array<int, 4> AcTable{};
  int First = 0;  // Ss
  int Last = 0;   // Se
  int High = 0;   // Ah
  int Low = 0;    // Al
  TScanKind Kind = TScanKind::DcFirst;
  int64_t McusPerRow = 0;
  int64_t McuCount = 0;
};

// Where a scan's decoding stands: the bit reader, the MCU, the restart sequence, the run of
// blocks that end their band at once (EOBRUN). The DC values themselves tell nothing here.
struct TScanState {
  TReader Reader;
  int64_t Mcu = 0;
  int RestartsDone = 0;
  int McusToRestart = 0;
  int64_t EndOfBandRun = 0;
};

// The markers that may stand after a scan's coded data.
bool MayFollowScan(uint8_t code) {
  return code == JpegMarker::kStartOfScan || code == kHuffmanTables ||
         code == JpegMarker::kQuantization || code == JpegMarker::kDefineRestart ||
         code == JpegMarker::kComment || (code >= JpegMarker::kApp0 && code <= JpegMarker::kLastApp) ||
         code == JpegMarker::kEndOfImage;
}

// `count` raw bits (at most 16), or false with `failed` saying why.
bool TakeBits(int count, TSource& source, TReader& reader, TStep& failed, int& value) {
  if (reader.Count < count) Fill(source, reader);
  if (reader.Count < count) {
    failed = Stopped(reader);
    return false;
  }
  value = static_cast<int>(Peek(reader, count));
  reader.Count -= count;
  return true;
}

// The step for a marker met where the scan's data should go on: a marker that may follow
// a scan ends it early; any other is out of place.
TStep MarkerMet(TSource& source, size_t at) {
  at = PastFill(source, at);
  if (!source.Has(at + 1)) return TStep::OutOfBytes;
  return MayFollowScan(source.At(at + 1)) ? TStep::Marker : TStep::Fault;
}

TStep Failed(TStep failed, TSource& source, const TReader& reader) {
  return failed == TStep::Marker ? MarkerMet(source, reader.Next) : failed;
}

}  // namespace

struct TProgressiveContinuation::TDecoding {
  std::array<THuffmanTable, 4> DcTables;
  std::array<THuffmanTable, 4> AcTables;
  std::vector<TFrameComponent> Frame;
  int Width = 0;
  int Height = 0;
  int MaxHorizontal = 1;
  int MaxVertical = 1;
  int RestartInterval = 0;
  // The component that the scan the break falls in refines the AC coefficients of, by its
  // id; -1 when that scan is no such refinement. Only its history is kept, and only its
  // refinements are decoded on the way to the break: another component's need the history
  // of that one, and the whole decode checks them anyway.
  int RefinedId = -1;
  // By block of that component: its AC coefficients (a bit each, by zig-zag position) that
  // the AC scans so far left nonzero; from the resume block on once the break is reached.
  std::vector<uint64_t> History;
  int64_t HistoryFrom = 0;  // the block that History's first entry is of

  TScan Scan;  // the scan being decoded: at the end, the one the break falls in
  TScanState Resume;
  std::vector<uint8_t> Prefix;  // the first piece from the resume point's next byte on

  bool ParseFrame(const uint8_t* segment, size_t length);
  bool ParseScan(const uint8_t* segment, size_t length);

  TStep DecodeMcu(TSource& source, TScanState& state, bool keepHistory);
  TStep TakeRestart(TSource& source, TScanState& state) const;
  TStep DecodeDcFirst(TSource& source, TScanState& state, size_t index) const;
  TStep DecodeAcFirst(TSource& source, TScanState& state, uint64_t& nonzero) const;
  TStep DecodeAcRefine(TSource& source, TScanState& state, uint64_t& nonzero) const;
  TStep EndOfScan(TSource& source, TScanState& state, int64_t& leftOver) const;
};

bool TProgressiveContinuation::TDecoding::ParseFrame(const uint8_t* segment, size_t length) {
  TFrameHeader header;
  if (!Frame.empty() || !ReadFrameHeader(segment, length, header)) return false;
  Height = header.Height;
  Width = header.Width;
  if (int64_t{Width} * Height > kProgressiveJoinPixels) {
    return false;  // a photo that large is kept as it lies, untried at a join
  }
  MaxHorizontal = header.MaxHorizontal;
  MaxVertical = header.MaxVertical;
  for (const TFrameSampling& sampling : header.Components) {
    TFrameComponent component;
    component.Id = sampling.Id;
    component.Horizontal = sampling.Horizontal;
    component.Vertical = sampling.Vertical;
    Frame.push_back(component);
  }
  for (TFrameComponent& c : Frame) {
    c.BlocksWide = (int64_t{Width} * c.Horizontal + 8 * MaxHorizontal - 1) / (8 * MaxHorizontal);
    c.BlocksHigh = (int64_t{Height} * c.Vertical + 8 * MaxVertical - 1) / (8 * MaxVertical);
  }
  return true;
}

// A scan header, checked as libjpeg checks it: DC scans of any components, AC scans of one;
// a refinement one bit finer than the scan before.
bool TProgressiveContinuation::TDecoding::ParseScan(const uint8_t* segment, size_t length) {
  if (Frame.empty() || length < 1) return false;
  const size_t count = segment[0];
  if (count < 1 || count > 4 || length < 1 + 2 * count + 3) return false;
  TScan scan;
  for (size_t i = 0; i < count; ++i) {
    const auto found = std::find_if(Frame.begin(), Frame.end(), [&](const TFrameComponent& c) {
      return c.Id == segment[1 + 2 * i];
    });
    if (found == Frame.end()) return false;
    scan.Components.push_back(static_cast<size_t>(found - Frame.begin()));
    scan.DcTable[i] = segment[2 + 2 * i] >> 4;
    scan.AcTable[i] = segment[2 + 2 * i] & 15;
    if (scan.DcTable[i] > 3 || scan.AcTable[i] > 3) return false;
  }
  const uint8_t* band = segment + 1 + 2 * count;
  scan.First = band[0];
  scan.Last = band[1];
  scan.High = band[2] >> 4;
  scan.Low = band[2] & 15;
  const bool dc = scan.First == 0;
  if ((dc && scan.Last != 0) || (!dc && (scan.Last < scan.First || scan.Last > 63 || count != 1)) ||
      (scan.High != 0 && scan.Low != scan.High - 1) || scan.Low > 13) {
    return false;
  }
  scan.Kind = dc ? (scan.High == 0 ? TScanKind::DcFirst : TScanKind::DcRefine)
                 : (scan.High == 0 ? TScanKind::AcFirst : TScanKind::AcRefine);
  for (size_t i = 0; i < count; ++i) {
    if (scan.Kind == TScanKind::DcFirst && !DcTables[size_t(scan.DcTable[i])].Defined) return false;
    if (!dc && !AcTables[size_t(scan.AcTable[i])].Defined) return false;
  }
  if (count == 1) {
    // One component alone is coded block by block over its own blocks.
    const TFrameComponent& c = Frame[scan.Components[0]];
    scan.McusPerRow = c.BlocksWide;
    scan.McuCount = c.BlocksWide * c.BlocksHigh;
  } else {
    scan.McusPerRow = (Width + 8 * MaxHorizontal - 1) / (8 * MaxHorizontal);
    scan.McuCount = scan.McusPerRow * ((Height + 8 * MaxVertical - 1) / (8 * MaxVertical));
  }
  Scan = std::move(scan);
  return true;
}

// At a restart interval's end: byte-aligned, the expected RSTn, and everything begins anew.
TStep TProgressiveContinuation::TDecoding::TakeRestart(TSource& source, TScanState& state) const {
  TReader& reader = state.Reader;
  if (reader.Count >= 8) return TStep::Fault;  // data where the marker should be
  reader = TReader{reader.Next};
  reader.Next = PastFill(source, reader.Next);
  if (!source.Has(reader.Next + 1)) return TStep::OutOfBytes;
  if (source.At(reader.Next) != JpegMarker::kPrefix ||
      source.At(reader.Next + 1) != 0xD0 + state.RestartsDone % 8) {
    return source.At(reader.Next) == JpegMarker::kPrefix ? MarkerMet(source, reader.Next)
                                                         : TStep::Fault;
  }
  reader.Next += 2;
  state.McusToRestart = RestartInterval;
  ++state.RestartsDone;
  state.EndOfBandRun = 0;
  return TStep::Done;
}

TStep TProgressiveContinuation::TDecoding::DecodeDcFirst(TSource& source, TScanState& state,
                                                         size_t index) const {
  TReader& reader = state.Reader;
  TStep failed = TStep::Fault;
  const int category = DecodeSymbol(DcTables[size_t(Scan.DcTable[index])], source, reader, failed);
  if (category < 0) return Failed(failed, source, reader);
  if (category > 11) return TStep::Fault;
  int difference = 0;
  if (!ReadExtended(category, source, reader, failed, difference)) return Failed(failed, source, reader);
  return TStep::Done;
}

// A block of a first AC scan: coefficients of the band with the zeros before each, or the
// end of the band for this block and a run of blocks after it.
TStep TProgressiveContinuation::TDecoding::DecodeAcFirst(TSource& source, TScanState& state,
                                                         uint64_t& nonzero) const {
  if (state.EndOfBandRun > 0) {
    --state.EndOfBandRun;
    return TStep::Done;
  }
  TReader& reader = state.Reader;
  const THuffmanTable& table = AcTables[size_t(Scan.AcTable[0])];
  TStep failed = TStep::Fault;
  for (int k = Scan.First; k <= Scan.Last; ++k) {
    const int symbol = DecodeSymbol(table, source, reader, failed);
    if (symbol < 0) return Failed(failed, source, reader);
    const int run = symbol >> 4;
    const int bits = symbol & 15;
    if (bits == 0) {
      if (run == 15) {
        k += 15;
        continue;
      }
      int more = 0;
      if (!TakeBits(run, source, reader, failed, more)) return Failed(failed, source, reader);
      state.EndOfBandRun = (int64_t{1} << run) + more - 1;
      break;
    }
    k += run;
    if (k > Scan.Last) return TStep::Fault;
    int value = 0;
    if (!ReadExtended(bits, source, reader, failed, value)) return Failed(failed, source, reader);
    nonzero |= uint64_t{1} << k;
  }
  return TStep::Done;
}

// A block of an AC refinement: each new coefficient (of magnitude one, a sign bit) lands on
// the zero that its run of zeros leads to, and every coefficient that is nonzero already
// and that the decoding passes gets a correction bit, up to the band's end in an
// end-of-band run.
TStep TProgressiveContinuation::TDecoding::DecodeAcRefine(TSource& source, TScanState& state,
                                                          uint64_t& nonzero) const {
  TReader& reader = state.Reader;
  const THuffmanTable& table = AcTables[size_t(Scan.AcTable[0])];
  TStep failed = TStep::Fault;
  int bit = 0;
  int k = Scan.First;
  if (state.EndOfBandRun == 0) {
    for (; k <= Scan.Last; ++k) {
      const int symbol = DecodeSymbol(table, source, reader, failed);
      if (symbol < 0) return Failed(failed, source, reader);
      int run = symbol >> 4;
      const int bits = symbol & 15;
      if (bits > 1) return TStep::Fault;  // a new coefficient is always of magnitude one
      if (bits == 1) {
        if (!TakeBits(1, source, reader, failed, bit)) return Failed(failed, source, reader);
      } else if (run != 15) {
        int more = 0;
        if (!TakeBits(run, source, reader, failed, more)) return Failed(failed, source, reader);
        state.EndOfBandRun = (int64_t{1} << run) + more;
        break;
      }
      for (; k <= Scan.Last; ++k) {
        if (nonzero >> k & 1) {
          if (!TakeBits(1, source, reader, failed, bit)) return Failed(failed, source, reader);
        } else if (--run < 0) {
          break;
        }
      }
      if (bits == 1) {
        if (k > Scan.Last) return TStep::Fault;  // no zero left for the new coefficient
        nonzero |= uint64_t{1} << k;
      }
    }
  }
  if (state.EndOfBandRun > 0) {
    for (; k <= Scan.Last; ++k) {
      if ((nonzero >> k & 1) && !TakeBits(1, source, reader, failed, bit)) {
        return Failed(failed, source, reader);
      }
    }
    --state.EndOfBandRun;
  }
  return TStep::Done;
}

// One MCU of the scan: the restart before it when one is due, then its blocks. With
// `keepHistory`, the nonzero AC coefficients of the refined component's blocks are kept for
// its later refinements.
TStep TProgressiveContinuation::TDecoding::DecodeMcu(TSource& source, TScanState& state,
                                                     bool keepHistory) {
  if (RestartInterval > 0) {
    if (state.McusToRestart == 0 && state.Mcu > 0) {
      const TStep restart = TakeRestart(source, state);
      if (restart != TStep::Done) return restart;
    }
    if (state.Mcu == 0) state.McusToRestart = RestartInterval;
    --state.McusToRestart;
  }
  TStep step = TStep::Done;
  switch (Scan.Kind) {
    case TScanKind::DcFirst:
      for (size_t index = 0; index < Scan.Components.size() && step == TStep::Done; ++index) {
        const TFrameComponent& c = Frame[Scan.Components[index]];
        const int blocks = Scan.Components.size() == 1 ? 1 : c.Horizontal * c.Vertical;
        for (int block = 0; block < blocks && step == TStep::Done; ++block)
          step = DecodeDcFirst(source, state, index);
      }
      break;
    case TScanKind::DcRefine: {
      int blocks = 0;
      for (const size_t component : Scan.Components) {
        const TFrameComponent& c = Frame[component];
        blocks += Scan.Components.size() == 1 ? 1 : c.Horizontal * c.Vertical;
      }
      TStep failed = TStep::Fault;
      int bits = 0;
      if (!TakeBits(blocks, source, state.Reader, failed, bits)) step = Failed(failed, source, state.Reader);
      break;
    }
    case TScanKind::AcFirst:
    case TScanKind::AcRefine: {
      // A block cut off by the break leaves its history as the earlier scans left it.
      const bool tracked = Frame[Scan.Components[0]].Id == RefinedId;
      const size_t block = size_t(state.Mcu - HistoryFrom);
      uint64_t nonzero = tracked && block < History.size() ? History[block] : 0;
      step = Scan.Kind == TScanKind::AcFirst ? DecodeAcFirst(source, state, nonzero)
                                             : DecodeAcRefine(source, state, nonzero);
      if (keepHistory && tracked && step == TStep::Done) History[block] = nonzero;
      break;
    }
  }
  if (step == TStep::Done) ++state.Mcu;
  return step;
}

// After the scan's last block: what stands between it and the next marker. Done when only
// padding bits, fill bytes and restart markers stand there and the marker may follow a
// scan; Fault for another marker; OutOfBytes when the bytes end first. `leftOver`: the data
// bytes found there.
TStep TProgressiveContinuation::TDecoding::EndOfScan(TSource& source, TScanState& state,
                                                     int64_t& leftOver) const {
  TReader& reader = state.Reader;
  leftOver = reader.Count / 8;
  size_t at = reader.Next;
  for (;;) {
    if (!source.Has(at)) return TStep::OutOfBytes;
    if (source.At(at) != JpegMarker::kPrefix) {
      ++leftOver;
      ++at;
      continue;
    }
    at = PastFill(source, at);
    if (!source.Has(at + 1)) return TStep::OutOfBytes;
    const uint8_t code = source.At(at + 1);
    if (code == JpegMarker::kStuffedZero) {
      leftOver += 1;
      at += 2;
    } else if (JpegMarker::IsRestart(code)) {
      at += 2;  // libjpeg passes over a restart marker between scans
    } else {
      reader.Next = at;
      return MayFollowScan(code) ? TStep::Done : TStep::Fault;
    }
  }
}

namespace {

// A segment's length field at `at` (its marker's first byte), or 0 when it is cut off.
size_t SegmentLength(const uint8_t* bytes, size_t size, size_t at) {
  if (at + 4 > size) return 0;
  const size_t length = size_t(bytes[at + 2]) * 256 + bytes[at + 3];
  return length >= 2 && at + 2 + length <= size ? length : 0;
}

// The marker after coded data that begins at `at` (a stuffed zero or a restart marker is
// data; the last of fill bytes stands for the marker); `size` when the bytes end first.
size_t ScanDataEnd(const uint8_t* bytes, size_t size, size_t at) {
  for (; at + 1 < size; ++at) {
    const uint8_t code = bytes[at + 1];
    if (bytes[at] == JpegMarker::kPrefix && code != JpegMarker::kStuffedZero &&
        code != JpegMarker::kPrefix && !JpegMarker::IsRestart(code)) {
      return at;
    }
  }
  return size;
}

// The id of the component whose AC coefficients the last scan that `bytes` hold the header
// of whole refines; -1 when that scan is no such refinement.
int RefinedAtBreak(const uint8_t* bytes, size_t size) {
  int refined = -1;
  for (size_t at = 2; at + 4 <= size && bytes[at] == JpegMarker::kPrefix;) {
    if (bytes[at + 1] == JpegMarker::kPrefix) {
      ++at;
      continue;
    }
    const size_t length = SegmentLength(bytes, size, at);
    if (length == 0) break;
    if (bytes[at + 1] != JpegMarker::kStartOfScan) {
      at += 2 + length;
      continue;
    }
    const uint8_t* header = bytes + at + 4;
    const size_t count = header[0];
    if (length - 2 < 1 + 2 * count + 3) return -1;
    const uint8_t* band = header + 1 + 2 * count;
    refined = count == 1 && band[0] > 0 && band[2] >> 4 > 0 ? header[1] : -1;
    at = ScanDataEnd(bytes, size, at + 2 + length);
  }
  return refined;
}

}  // namespace

TProgressiveContinuation::TProgressiveContinuation(std::unique_ptr<TDecoding> decoding)
    : Decoding(std::move(decoding)) {}

TProgressiveContinuation::~TProgressiveContinuation() = default;

std::unique_ptr<TProgressiveContinuation> TProgressiveContinuation::FromFirstPiece(
    const uint8_t* firstPiece, size_t size, bool* faultsBeforeBreak) {
  bool faults = false;
  if (!faultsBeforeBreak) faultsBeforeBreak = &faults;
  *faultsBeforeBreak = false;
  if (size < 4 || firstPiece[0] != JpegMarker::kPrefix ||
      firstPiece[1] != JpegMarker::kStartOfImage) {
    return nullptr;
  }
  auto decoding = std::make_unique<TDecoding>();
  decoding->RefinedId = RefinedAtBreak(firstPiece, size);
  TSource source;
  source.Head = firstPiece;
  source.HeadSize = size;
  size_t at = 2;
  for (;;) {
    while (at + 1 < size && firstPiece[at] == JpegMarker::kPrefix &&
           firstPiece[at + 1] == JpegMarker::kPrefix) {
      ++at;
    }
    const size_t length = SegmentLength(firstPiece, size, at);
    if (length == 0 || firstPiece[at] != JpegMarker::kPrefix) return nullptr;
    const uint8_t code = firstPiece[at + 1];
    const uint8_t* segment = firstPiece + at + 4;
    const size_t body = length - 2;
    at += 2 + length;
    if (code == kHuffmanTables) {
      if (!ParseHuffmanTables(segment, body, decoding->DcTables, decoding->AcTables)) return nullptr;
    } else if (code == JpegMarker::kDefineRestart) {
      if (body < 2) return nullptr;
      decoding->RestartInterval = segment[0] * 256 + segment[1];
    } else if (code == kProgressiveFrame) {
      if (!decoding->ParseFrame(segment, body)) return nullptr;
    } else if (code == JpegMarker::kStartOfScan) {
      if (!decoding->ParseScan(segment, body)) return nullptr;
      const TScan& scan = decoding->Scan;
      const bool refinedHere = decoding->Frame[scan.Components[0]].Id == decoding->RefinedId;
      const bool acScan = scan.Kind == TScanKind::AcFirst || scan.Kind == TScanKind::AcRefine;
      if (scan.Kind == TScanKind::AcRefine && !refinedHere) {
        at = ScanDataEnd(firstPiece, size, at);
        if (at == size) return nullptr;
        continue;
      }
      if (acScan && refinedHere) decoding->History.resize(size_t(scan.McuCount));
      // Decode the scan; a break in it ends the walk.
      TScanState state;
      state.Reader.Next = at;
      bool broken = false;
      while (state.Mcu < scan.McuCount) {
        const TScanState before = state;
        const TStep step = decoding->DecodeMcu(source, state, true);
        if (step == TStep::OutOfBytes) {
          state = before;
          broken = true;
          break;
        }
        if (step != TStep::Done) {
          *faultsBeforeBreak = true;  // its own data does not decode
          return nullptr;
        }
      }
      if (!broken) {
        int64_t leftOver = 0;
        TScanState end = state;
        const TStep step = decoding->EndOfScan(source, end, leftOver);
        if (leftOver > 0 || step == TStep::Fault) {
          *faultsBeforeBreak = true;
          return nullptr;
        }
        broken = step == TStep::OutOfBytes;  // the break falls right after the scan's data
        at = end.Reader.Next;
      }
      if (broken) {
        decoding->Resume = state;
        break;
      }
    } else if (code == JpegMarker::kEndOfImage ||
               (code >= JpegMarker::kFirstFrame && code <= JpegMarker::kLastFrame &&
                code != JpegMarker::kJpgExtension && code != JpegMarker::kArithmetic) ||
               code == JpegMarker::kStartOfImage || JpegMarker::StandsAlone(code)) {
      return nullptr;  // another kind of frame, or a marker out of place
    }
    // APPn, COM, DQT and the like: nothing of them is needed.
  }
  // Of the history, only the blocks the candidates decode are kept.
  TDecoding& kept = *decoding;
  if (kept.Scan.Kind == TScanKind::AcRefine) {
    kept.History.erase(kept.History.begin(), kept.History.begin() + kept.Resume.Mcu);
    kept.History.shrink_to_fit();
    kept.HistoryFrom = kept.Resume.Mcu;
  } else {
    kept.History = {};
  }
  TReader& resume = kept.Resume.Reader;
  kept.Prefix.assign(firstPiece + resume.Next, firstPiece + size);
  resume.Next = 0;
  if (resume.Stop == TReader::TStop::End) resume.Stop = TReader::TStop::None;
  return std::unique_ptr<TProgressiveContinuation>(new TProgressiveContinuation(std::move(decoding)));
}

TProgressiveContinuation::TRunFit TProgressiveContinuation::FitOfRun(const TFetch& fetch,
                                                                   int64_t at,
                                                                   int64_t runEnd) const {
  TDecoding& decoding = *Decoding;
  TSource source;
  source.Head = decoding.Prefix.data();
  source.HeadSize = decoding.Prefix.size();
  source.Tail = &Fetched;
  source.TailMost = static_cast<size_t>(std::max<int64_t>(0, runEnd - at));
  source.Fetch = &fetch;
  TScanState state = decoding.Resume;
  TRunFit fit;
  TStep step = TStep::Done;
  while (state.Mcu < decoding.Scan.McuCount && step == TStep::Done)
    step = decoding.DecodeMcu(source, state, false);
  int64_t leftOver = 0;
  if (step == TStep::Done) step = decoding.EndOfScan(source, state, leftOver);
  fit.BytesDecoded = std::max<int64_t>(0, int64_t(state.Reader.Next) - int64_t(source.HeadSize));
  switch (step) {
    case TStep::Done:
      fit.Fit = leftOver > 0 ? TDataFit::TooLong : TDataFit::Fits;
      fit.BytesLeftOver = leftOver;
      break;
    case TStep::Marker:
      fit.Fit = TDataFit::TooShort;
      break;
    case TStep::OutOfBytes:
      break;
    case TStep::EndOfImage:
    case TStep::Fault:
      fit.Faulty = true;
      break;
  }
  return fit;
}

TProgressiveContinuation::TRunFit TProgressiveContinuation::FitOf(const uint8_t* candidate,
                                                                size_t size) const {
  const TFetch fetch = [&](uint8_t* into, size_t from, size_t count) {
    const size_t given = from < size ? std::min(count, size - from) : 0;
    if (given > 0) std::memcpy(into, candidate + from, given);
    return given;
  };
  return FitOfRun(fetch, 0, int64_t(size));
}

size_t TProgressiveContinuation::HistoryBytes() const {
  return Decoding->History.size() * sizeof(uint64_t);
}
