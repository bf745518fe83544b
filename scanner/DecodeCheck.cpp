#include "scanner/DecodeCheck.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "picture/JpegGuardedCalls.h"
#include "scanner/ProgressiveJoinCheck.h"

namespace {

// Memory libjpeg may take for one photo: a progressive photo keeps all its coefficients.
constexpr long kDecodeMemory = 512L << 20;

// A join is a seam when the rows either side of it differ this many times more than rows
// as far apart do just above it and just below it. Rows of one picture differ by their
// content; rows of two pictures, or of a picture whose block averages were carried on from
// another one's, differ by far more.
constexpr double kSeamFactor = 3.0;
// Differences this small (in levels per sample) are no seam whatever the picture: flat
// areas differ by next to nothing row to row.
constexpr double kSeamFloor = 6.0;

// The session with what the check notes beside it; the session comes first, so that
// libjpeg's pointer to its state is a pointer to this too.
struct TCheckSession {
  TJpegSession Session;
  const uint8_t* Photo = nullptr;
  int64_t FirstFault = -1;
  void (*CountMessage)(j_common_ptr, int) = nullptr;
};

// The rows of the eighth-size picture, and how far into the photo the decoder had read
// when it gave each one.
struct TDecodedRows {
  size_t RowBytes = 0;
  int Components = 1;
  int RowsPerBand = 1;    // rows decoded from one band of blocks (an iMCU row)
  int ColumnsPerUnit = 1;  // columns of one coded unit (an MCU)
  std::vector<uint8_t> Samples;
  std::vector<int64_t> ReadWhenGiven;

  size_t Count() const { return ReadWhenGiven.size(); }
  const uint8_t* Row(size_t row) const { return Samples.data() + row * RowBytes; }
};

int64_t InputPosition(const TCheckSession& check) {
  const jpeg_source_mgr* source = check.Session.Info.src;
  return source ? source->next_input_byte - check.Photo : 0;
}

// libjpeg reports corrupt data as warnings (level -1) and carries on: the first one says
// where the data stopped being the photo's.
void NoteWarning(j_common_ptr info, int level) {
  auto* check = reinterpret_cast<TCheckSession*>(info);
  if (level < 0 && check->FirstFault < 0) check->FirstFault = InputPosition(*check);
  check->CountMessage(info, level);
}

bool DecodeAllRows(TCheckSession& check, TDecodedRows& rows) {
  jpeg_decompress_struct& info = check.Session.Info;
  info.scale_num = 1;
  info.scale_denom = 8;
  info.dct_method = JDCT_IFAST;
  info.do_fancy_upsampling = FALSE;
  info.do_block_smoothing = FALSE;
  if (!JpegStartDecompress(&check.Session)) return false;
  rows.RowBytes = static_cast<size_t>(info.output_width) * info.output_components;
  rows.Components = info.output_components;
  rows.RowsPerBand = info.max_v_samp_factor;
  rows.ColumnsPerUnit = info.max_h_samp_factor;
  rows.Samples.resize(rows.RowBytes * info.output_height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row[1] = {rows.Samples.data() + rows.RowBytes * info.output_scanline};
    JDIMENSION read = 0;
    if (!JpegReadRows(&check.Session, row, 1, &read) || read == 0) return false;
    rows.ReadWhenGiven.push_back(InputPosition(check));
  }
  return JpegFinishDecompress(&check.Session) != 0;
}

// The mean difference of two rows' samples over columns [from, to).
double MeanDifference(const TDecodedRows& rows, size_t first, size_t second, size_t from,
                      size_t to) {
  const uint8_t* a = rows.Row(first);
  const uint8_t* b = rows.Row(second);
  const size_t begin = from * rows.Components;
  const size_t end = std::min(to * rows.Components, rows.RowBytes);
  long sum = 0;
  for (size_t i = begin; i < end; ++i) sum += std::abs(int{a[i]} - int{b[i]});
  return end > begin ? static_cast<double>(sum) / static_cast<double>(end - begin) : 0.0;
}

double MeanDifference(const TDecodedRows& rows, size_t first, size_t second) {
  return MeanDifference(rows, first, second, 0, rows.RowBytes / rows.Components);
}

bool Differs(double across, double usual) {
  return across > kSeamFloor && across > kSeamFactor * usual;
}

// The band of blocks that the join falls in mixes both pieces: the first piece's units on
// the left, the next piece's on the right. Where both show, the step from the row above
// into the band is compared between the two sides: a picture's own edge steps alike on
// both, a piece of another picture only on its side. Where the band is nearly all one
// piece's, the last row above the band and the first below it are compared against rows as
// far apart on either side.
bool SeamAt(const TDecodedRows& rows, int64_t join) {
  size_t joinRow = 0;
  while (joinRow < rows.Count() && rows.ReadWhenGiven[joinRow] < join) ++joinRow;
  const size_t band = joinRow / rows.RowsPerBand;
  if (band == 0) return false;  // no row of the first piece lies wholly above it
  const size_t above = band * rows.RowsPerBand - 1;
  if (above + 1 >= rows.Count()) return false;
  // Where the join falls in the band, taking its units as equally long.
  const int64_t bandStart = rows.ReadWhenGiven[above];
  const int64_t bandEnd = rows.ReadWhenGiven[above + 1];
  const size_t width = rows.RowBytes / rows.Components;
  const double share = bandEnd > bandStart ? double(join - bandStart) / double(bandEnd - bandStart) : 0.0;
  const auto joinColumn = static_cast<size_t>(std::clamp(share, 0.0, 1.0) * double(width));
  const size_t margin = std::max<size_t>(2 * rows.ColumnsPerUnit, width / 8);
  constexpr size_t kFewestColumns = 4;
  if (joinColumn >= margin + kFewestColumns && joinColumn + margin + kFewestColumns <= width) {
    const double left = MeanDifference(rows, above, above + 1, 0, joinColumn - margin);
    const double right = MeanDifference(rows, above, above + 1, joinColumn + margin, width);
    return Differs(right, left);
  }
  const size_t span = rows.RowsPerBand + 1;
  const size_t below = above + span;
  if (below >= rows.Count()) return false;  // the last band: too little of the piece shows
  const double across = MeanDifference(rows, above, below);
  double usual = 0.0;
  if (above >= span) usual = MeanDifference(rows, above - span, above);
  if (below + span < rows.Count()) usual = std::max(usual, MeanDifference(rows, below, below + span));
  return Differs(across, usual);
}

}  // namespace

bool CanCheckDecoding() {
  return true;
}

TDecodeVerdict CheckDecoding(const uint8_t* photo, size_t size, const std::vector<int64_t>& joins) {
  TCheckSession check;
  check.Photo = photo;
  if (!JpegCreate(&check.Session)) return {};
  check.CountMessage = check.Session.Error.Pub.emit_message;
  check.Session.Error.Pub.emit_message = NoteWarning;
  check.Session.Info.mem->max_memory_to_use = kDecodeMemory;
  TDecodedRows rows;
  const bool headerRead = JpegUseMemorySource(&check.Session, photo, size) &&
                          JpegReadHeader(&check.Session);
  if (headerRead && check.Session.Info.progressive_mode && !joins.empty()) {
    JpegDestroy(&check.Session);
    return CheckProgressiveJoins(photo, size, joins);
  }
  const bool decoded = headerRead && DecodeAllRows(check, rows);
  TDecodeVerdict verdict;
  if (!decoded && check.FirstFault < 0) check.FirstFault = InputPosition(check);
  verdict.FirstFault = check.FirstFault;
  const bool clean = decoded && check.FirstFault < 0 &&
                     check.Session.Error.Pub.num_warnings == 0 &&
                     check.Session.Info.src->bytes_in_buffer == 0;
  for (const int64_t join : joins) verdict.SeamAtJoin = verdict.SeamAtJoin || (clean && SeamAt(rows, join));
  verdict.Whole = clean && !verdict.SeamAtJoin;
  JpegDestroy(&check.Session);
  return verdict;
}
