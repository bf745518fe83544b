#pragma once
// Tells from a decoded picture whether it carries on across a join between two pieces of a
// photo, or whether the rows after the join belong to another picture (another photo's
// data, or data that the decoder read in the wrong place). Works on the rows of the
// eighth-size picture that DecodeCheck gives, one sample per 8x8 block.

#include <cstddef>
#include <cstdint>
#include <vector>

// The rows of the eighth-size picture, and how far into the photo the decoder had read
// when it gave each one.
struct TDecodedRows {
  size_t RowBytes = 0;
  int Components = 1;
  int RowsPerBand = 1;     // rows decoded from one band of blocks (an iMCU row)
  int ColumnsPerUnit = 1;  // columns of one coded unit (an MCU)
  std::vector<uint8_t> Samples;
  std::vector<int64_t> ReadWhenGiven;

  size_t Count() const { return ReadWhenGiven.size(); }
  size_t Width() const { return Components > 0 ? RowBytes / size_t(Components) : 0; }
  const uint8_t* Row(size_t row) const { return Samples.data() + row * RowBytes; }
};

// Whether the rows after the data from byte `join` on fail to carry on the rows before it.
// False where too little of either side shows to tell (a join in the first or last band).
bool SeamAt(const TDecodedRows& rows, int64_t join);

// SeamAt's first opinion: much of the picture's width steps across the join beyond the steps
// around it, or the rows after it clip to the range's ends where those before did not. SeamAt
// also takes fewer stepping columns as a seam when the rows' mean steps say so; a picture
// carried on from the blocks' DC levels alone, as the first test of a candidate piece sees
// it, judges on this opinion only.
bool StepsShowSeamAt(const TDecodedRows& rows, int64_t join);
