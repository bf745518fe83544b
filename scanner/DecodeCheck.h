#pragma once
// Decodes a photo to tell whether it is whole: every row decodes without a fault, its data
// ends exactly at its end-of-image marker and, for a photo put together from pieces, the
// picture carries on across every join without a seam. The decode runs at an eighth of the
// size (a pixel per 8x8 block), so it costs little more than reading the coefficients.
// Builds without a JPEG library have no decoder: CanCheckDecoding() then says so, and
// nothing is put together from pieces.

#include <cstddef>
#include <cstdint>
#include <vector>

// How a photo's coded data fits its picture: the decoder gave its last row right at the
// end of the data, with data left over after it, or ran out of data with rows still to give.
enum class TDataFit { Unknown, Fits, TooLong, TooShort };

struct TDecodeVerdict {
  bool Whole = false;
  // Byte of the photo where the decoder first met a fault; -1 when it met none.
  int64_t FirstFault = -1;
  // A join where the rows below differ from those above far more than the picture's rows
  // differ elsewhere: the piece after it belongs to another picture.
  bool SeamAtJoin = false;
  // The decoder's work, in blocks as its bound counts them (picture/DecodeWork.h).
  int64_t BlocksWorked = 0;
  // Known only for a photo that decodes without a fault before its data's end (baseline).
  TDataFit Fit = TDataFit::Unknown;
  int64_t BytesLeftOver = 0;  // TooLong: after the byte where the last row was given
};

bool CanCheckDecoding();

// `joins`: the bytes of `photo` where a later piece begins. A progressive photo with joins,
// whose rows come only after all its data is read, is checked scan by scan on its
// coefficients instead (ProgressiveJoinCheck).
TDecodeVerdict CheckDecoding(const uint8_t* photo, size_t size,
                             const std::vector<int64_t>& joins = {});

// A photo that may not be whole although nothing in its data says so: decoded once, and
// when it is not whole, the boundaries of `boundaries` (bytes of `photo`, in their order)
// where its picture stops carrying itself on, at most `most` of them, first first.
struct TBreakLook {
  TDecodeVerdict Verdict;
  std::vector<int64_t> Seams;
};

TBreakLook LocateBreak(const uint8_t* photo, size_t size, const std::vector<int64_t>& boundaries,
                       size_t most);
