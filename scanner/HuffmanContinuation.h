#pragma once
// A cheap first test of a candidate next piece for a photo that breaks off: the photo's own
// baseline Huffman decoding is carried on from its first piece into the candidate's bytes for
// a few rows of blocks. Another photo's data, or bytes that are no photo's, soon meet a code
// the photo's tables do not hold, a coefficient past the block's end, or a marker out of place
// (a restart marker out of its sequence above all). What passes is only worth the dearer
// decode of the whole photo; nothing is accepted here.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class THuffmanContinuation {
 public:
  // Rows of blocks (MCU rows) decoded at most per candidate.
  static constexpr int kRowsTried = 2;

  // The decoding of `firstPiece`, the photo's bytes from its SOI up to the break, kept at the
  // start of the last MCU that begins before the break. None when the photo is not a single
  // baseline Huffman scan this decoder reads, or its own data does not decode up to the break:
  // no pre-test is made then.
  static std::unique_ptr<THuffmanContinuation> FromFirstPiece(const uint8_t* firstPiece,
                                                              size_t size);
  ~THuffmanContinuation();

  // Whether `candidate`, the bytes that would follow the break, may carry the photo on.
  bool Carries(const uint8_t* candidate, size_t size) const;

  struct TDecoding;

 private:
  explicit THuffmanContinuation(std::unique_ptr<TDecoding> decoding);
  std::unique_ptr<TDecoding> Decoding;
};
