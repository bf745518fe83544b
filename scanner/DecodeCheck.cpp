#include "scanner/DecodeCheck.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "picture/JpegGuardedCalls.h"
#include "scanner/FaultNotingSession.h"
#include "scanner/ProgressiveJoinCheck.h"
#include "scanner/SeamCheck.h"

namespace {

bool DecodeAllRows(TFaultNotingSession& check, TDecodedRows& rows) {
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

}  // namespace

bool CanCheckDecoding() {
  return true;
}

namespace {

// What one decode of a photo gave: its rows, and whether it went without a fault to the
// photo's last byte.
struct TDecodeOutcome {
  bool Clean = false;
  bool AllRows = false;  // every row given and the decode finished
  bool Progressive = false;
  int64_t FirstFault = -1;
  int64_t BlocksWorked = 0;
  TDecodedRows Rows;
};

// `progressiveToo`: a progressive photo is decoded as well; else only its header is read.
TDecodeOutcome DecodeForCheck(const uint8_t* photo, size_t size, bool progressiveToo) {
  TFaultNotingSession check;
  TDecodeOutcome outcome;
  const bool headerRead = OpenFaultNoting(check, photo, size);
  outcome.Progressive = headerRead && check.Session.Info.progressive_mode;
  if (outcome.Progressive && !progressiveToo) return outcome;
  const bool decoded = headerRead && DecodeAllRows(check, outcome.Rows);
  outcome.AllRows = decoded;
  if (!decoded) NoteFaultUnlessNoted(check);
  outcome.FirstFault = check.FirstFault;
  outcome.BlocksWorked = static_cast<int64_t>(check.Session.BlocksCounted);
  outcome.Clean = decoded && ReadCleanly(check);
  return outcome;
}

// Rows given within this many bytes of the data's end were given at its end.
constexpr int64_t kEndSlack = 16;

// Where the decoder gave its last row against where the data ends: well before it, data is
// left over; at it, the data fits, unless the decoder met its end too soon and made up the
// rest of the last rows.
void NoteFit(const TDecodeOutcome& outcome, size_t size, TDecodeVerdict& verdict) {
  const TDecodedRows& rows = outcome.Rows;
  if (outcome.Progressive || !outcome.AllRows || rows.Count() == 0) return;
  const int64_t end = static_cast<int64_t>(size) - kEndSlack;
  const int64_t last = rows.ReadWhenGiven.back();
  const bool faultBefore = outcome.FirstFault >= 0 && outcome.FirstFault < std::min(last, end);
  if (faultBefore) return;
  if (last < end) {
    verdict.Fit = TDataFit::TooLong;
    verdict.BytesLeftOver = static_cast<int64_t>(size) - last;
  } else {
    verdict.Fit = outcome.FirstFault < 0 ? TDataFit::Fits : TDataFit::TooShort;
  }
}

}  // namespace

TDecodeVerdict CheckDecoding(const uint8_t* photo, size_t size, const std::vector<int64_t>& joins) {
  const TDecodeOutcome outcome = DecodeForCheck(photo, size, joins.empty());
  if (outcome.Progressive && !joins.empty()) return CheckProgressiveJoins(photo, size, joins);
  TDecodeVerdict verdict;
  verdict.FirstFault = outcome.FirstFault;
  verdict.BlocksWorked = outcome.BlocksWorked;
  for (const int64_t join : joins)
    verdict.SeamAtJoin = verdict.SeamAtJoin || (outcome.Clean && SeamAt(outcome.Rows, join));
  verdict.Whole = outcome.Clean && !verdict.SeamAtJoin;
  NoteFit(outcome, size, verdict);
  return verdict;
}

TBreakLook LocateBreak(const uint8_t* photo, size_t size, const std::vector<int64_t>& boundaries,
                       size_t most) {
  // A progressive photo's rows come only once all its data is read: they would place
  // nothing, and it is not decoded.
  const TDecodeOutcome outcome = DecodeForCheck(photo, size, false);
  TBreakLook look;
  look.Verdict.FirstFault = outcome.FirstFault;
  look.Verdict.BlocksWorked = outcome.BlocksWorked;
  look.Verdict.Whole = outcome.Clean;
  if (outcome.Clean || outcome.Progressive) return look;
  // Rows given after a fatal fault are the decoder's filling: none past the last it gave.
  const int64_t lastGiven = outcome.Rows.Count() > 0 ? outcome.Rows.ReadWhenGiven.back() : 0;
  for (const int64_t boundary : boundaries) {
    if (look.Seams.size() >= most || boundary >= lastGiven) break;
    if (SeamAt(outcome.Rows, boundary)) look.Seams.push_back(boundary);
  }
  return look;
}
