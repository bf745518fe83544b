#pragma once
// A cheap first test of a candidate next piece for a photo that breaks off: the photo's own
// baseline Huffman decoding is carried on from its first piece into the candidate's bytes.
// Another photo's data, or bytes that are no photo's, soon meet a code the photo's tables do
// not hold, a coefficient past the block's end, or a marker out of place (a restart marker
// out of its sequence above all). Another photo's data coded with the same tables (every
// photo of one camera) often reads on without a fault: its picture then tells it. The DC
// level of every block gives the eighth-size picture, which the decoding carries across the
// join for the few bands of blocks either side that SeamAt looks at; a seam there rejects
// the candidate. What passes is only worth the dearer decode of the whole photo; nothing is
// accepted here.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "scanner/DecodeCheck.h"
#include "scanner/HuffmanBits.h"

class THuffmanContinuation {
 public:
  // The decoding of `firstPiece`, the photo's bytes from its SOI up to the break, kept at the
  // start of the last MCU that begins before the break. None when the photo is not a single
  // baseline Huffman scan this decoder reads, or its own data does not decode up to the break:
  // no pre-test is made then.
  static std::unique_ptr<THuffmanContinuation> FromFirstPiece(const uint8_t* firstPiece,
                                                              size_t size);
  // What was made at a break.
  struct TMadeAtBreak {
    std::unique_ptr<THuffmanContinuation> Continuation;
    // None was made as the photo's own data meets a fault before the break: no rest makes
    // the photo whole after it.
    bool FaultsBeforeBreak = false;
    // None was made as the photo's own data holds every block before the break: only its
    // end marker may follow.
    bool WholeBeforeBreak = false;
  };
  // The same for each of the breaks `cuts` (rising) of the bytes up to the last of them,
  // decoding the bytes they share once.
  static std::vector<TMadeAtBreak> FromFirstPieceCutAt(const uint8_t* firstPiece,
                                                       const std::vector<size_t>& cuts);
  // The same for the first piece followed by the bytes of a further piece, `piece`, up to
  // each of `cuts` of them: only those are decoded, on from this decoding's break.
  std::vector<TMadeAtBreak> CarriedOnAt(const uint8_t* piece, const std::vector<size_t>& cuts) const;
  ~THuffmanContinuation();

  // Copies the candidate's bytes [from, from + count) to `into`; returns how many it had.
  using TFetch = HuffmanBits::TFetch;

  // Whether the candidate, the bytes that would follow the break, may carry the photo on.
  // Its bytes are fetched as the decoding reaches them, `most` of them at most. The first
  // `ownBytes` are surely the candidate's own (its first cluster): a fault in them rejects
  // it. Past them its data may have ended and other data follow: a fault there leaves too few
  // rows to judge, and the candidate passes.
  bool Carries(const TFetch& fetch, size_t most, size_t ownBytes) const;
  // The same for a candidate held whole in memory, all of it its own.
  bool Carries(const uint8_t* candidate, size_t size) const;

  // How the candidate at byte `at` of the card fits the rest of the picture, its run of data
  // ending with an end-of-image marker at `runEnd` (one past it): the photo's decoding carried
  // on through the run must give the last row right before the marker. A whole decode tells
  // the same, but reads the photo from its start and works through every block; this reads
  // only the run and keeps no picture. `fetch` gives the candidate's bytes.
  //
  // The candidates of one run are decoded once between them: where a candidate's decoding
  // begins an MCU at the same bit of the run as an earlier candidate's did, the rest of it is
  // the earlier one's, to the same end. Two decodings of the same coded data soon fall into
  // step, at the data's own MCUs, or meet a fault.
  struct TRunFit {
    // Unknown when the run meets a fault before the last row (the photo then never decodes
    // whole with it: `Faulty`), or holds fewer bytes than the run should.
    TDataFit Fit = TDataFit::Unknown;
    int64_t BytesLeftOver = 0;  // TooLong: the run's bytes after the one the last row ended in
    bool Faulty = false;
    // The bytes of the run this candidate's decoding went through before it fell into step
    // with an earlier one's, or ended: the work it took.
    int64_t BytesDecoded = 0;
  };
  //
  // Decodings of a run given `notes` are kept there for the next continuation of the same
  // photo (the same tables and layout): the search tries each run again at every break, and
  // a decoding falls into step with one kept as it would with one of its own.
  class TRunNotes {
   public:
    explicit TRunNotes(int64_t budgetBytes);
    ~TRunNotes();

   private:
    friend class THuffmanContinuation;
    struct TKept;
    std::unique_ptr<TKept> Kept;
  };
  TRunFit FitOfRun(const TFetch& fetch, int64_t at, int64_t runEnd, TRunNotes* notes = nullptr) const;
  // Lets go of the decodings of the last run fitted, while this waits to be used again.
  void ForgetRuns() const;

  struct TDecoding;
  struct TCodingState;

 private:
  explicit THuffmanContinuation(std::unique_ptr<TDecoding> decoding);
  static std::unique_ptr<THuffmanContinuation> Made(std::unique_ptr<TDecoding> decoding);
  static std::vector<TMadeAtBreak> CutAt(std::unique_ptr<TDecoding> decoding, const uint8_t* bytes,
                                         TCodingState state, int64_t origin,
                                         const std::vector<size_t>& cuts);
  std::unique_ptr<TDecoding> Decoding;
  struct TRunDecodings;
  TRunDecodings& DecodingsOf(int64_t runEnd, TRunNotes* notes) const;
  TRunFit FitWithin(TRunDecodings& run, const TFetch& fetch, int64_t at, int64_t runEnd) const;
  static TRunFit FitAfter(const TRunDecodings& run, size_t decoding, size_t mcu, int64_t more);
  mutable std::unique_ptr<TRunDecodings> RunDecodings;  // of the last run fitted
  // The candidate's bytes fetched so far, kept between calls to spare an allocation each.
  mutable std::vector<uint8_t> Fetched;
};
