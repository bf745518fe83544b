#pragma once
// A cheap first test of a candidate next piece for a progressive photo that breaks off. The
// first piece's scans are decoded up to the break; the scan the break falls in is carried on
// from there into the candidate's bytes, to its last block, and its coded data must end
// right there, before a marker that may follow a scan. Another photo's data, or bytes that
// are no photo's, soon meet a code the scan's tables do not hold, a coefficient past the
// scan's band, a correction that cannot be, or end too early or too late. Only a candidate
// that fits is worth the dearer decode of the whole photo; nothing is accepted here.
//
// A refinement of AC coefficients codes a correction bit for each coefficient that the
// earlier scans left nonzero: which those are, a bit per coefficient of each block of the
// scan's component from the break on, is all of the earlier scans that is kept.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "scanner/HuffmanBits.h"
#include "scanner/HuffmanContinuation.h"

class TProgressiveContinuation {
 public:
  // The decoding of `firstPiece`, the photo's bytes from its SOI up to the break, kept at the
  // start of the last block (MCU) of the broken scan that begins before the break. None when
  // the photo is not progressive Huffman, its own data does not decode up to the break, or
  // the break falls outside a scan's coded data (in a header, or after the last scan).
  // `faultsBeforeBreak`, when given, tells the second case apart: then no rest can make the
  // photo whole.
  static std::unique_ptr<TProgressiveContinuation> FromFirstPiece(
      const uint8_t* firstPiece, size_t size, bool* faultsBeforeBreak = nullptr);
  ~TProgressiveContinuation();

  using TFetch = HuffmanBits::TFetch;
  using TRunFit = THuffmanContinuation::TRunFit;

  // How the candidate at byte `at` of the card carries the broken scan on, its bytes fetched
  // as the decoding reaches them, up to `runEnd` at most. Fits: the scan's last block ends in
  // the candidate's bytes and only padding, fill bytes or restart markers stand between it
  // and a marker that may follow a scan. TooLong: data bytes stand there, `BytesLeftOver` of
  // them. TooShort: a marker that may follow a scan comes before the last block. Faulty: a
  // code the tables do not hold, a coefficient or run past the scan's band, a correction
  // that cannot be, a restart marker out of place or another marker that no scan's data
  // meets. Unknown without a fault when the bytes end first. `BytesDecoded`: the candidate's
  // bytes the test went through.
  TRunFit FitOfRun(const TFetch& fetch, int64_t at, int64_t runEnd) const;
  // The same for a candidate held whole in memory.
  TRunFit FitOf(const uint8_t* candidate, size_t size) const;

  // The bytes of the history of nonzero coefficients kept for a refinement scan.
  size_t HistoryBytes() const;

  struct TDecoding;

 private:
  explicit TProgressiveContinuation(std::unique_ptr<TDecoding> decoding);
  std::unique_ptr<TDecoding> Decoding;
  // The candidate's bytes fetched so far, kept between calls to spare an allocation each.
  mutable std::vector<uint8_t> Fetched;
};
