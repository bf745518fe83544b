#include "scanner/ProgressiveJoinCheck.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>

#include "picture/JpegGuardedCalls.h"
#include "scanner/FaultNotingSession.h"

namespace {

// A join is a seam when the block averages change across it this many times more than they
// change between rows as far apart just above and just below it.
constexpr double kSeamFactor = 3.0;
// Block averages that differ this little (in levels per sample) are no seam whatever the
// picture: flat areas differ by next to nothing row to row.
constexpr double kLevelFloor = 6.0;

// Where each coefficient of the zigzag order, in which a scan's band Ss..Se counts, lies in
// a block as the decoder stores it.
constexpr std::array<int, 64> kNaturalOrder = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

struct TScanShape {
  std::vector<int> Components;  // indices into the photo's components
  int Ss = 0;
  int Se = 0;
  int Ah = 0;
  int Al = 0;

  bool Interleaved() const { return Components.size() > 1; }
  // A scan that adds one raw bit to each block's average: nothing in it to compare.
  bool RefinesAverages() const { return Ss == 0 && Ah > 0; }
};

// How far into the photo the decoder had read once `Bands` bands of blocks (iMCU rows) of
// scan `Scan` were done.
struct TBandMark {
  int Scan = 0;
  int Bands = 0;
  int64_t Position = 0;
};

// The session with what the check notes beside it; libjpeg's client_data leads back here.
struct TProgressiveCheck {
  TFaultNotingSession Decode;
  TJpegSession& Session = Decode.Session;
  jpeg_progress_mgr Progress{};
  std::vector<TBandMark> Marks;
  std::map<int, TScanShape> Scans;
};

TProgressiveCheck& CheckOf(j_common_ptr info) {
  return *static_cast<TProgressiveCheck*>(info->client_data);
}

// libjpeg calls its progress monitor before each step of its input, so each call finds the
// step before done: a band of blocks of a scan, or the markers up to the next scan.
void NoteBand(j_common_ptr common) {
  TProgressiveCheck& check = CheckOf(common);
  JpegCountWork(&check.Session);  // first: past the bound it leaves this call at once
  const jpeg_decompress_struct& info = check.Session.Info;
  const int scan = info.input_scan_number;
  if (check.Scans.count(scan) == 0) {
    TScanShape shape{{}, info.Ss, info.Se, info.Ah, info.Al};
    for (int i = 0; i < info.comps_in_scan; ++i) {
      shape.Components.push_back(info.cur_comp_info[i]->component_index);
    }
    check.Scans[scan] = shape;
  }
  check.Marks.push_back({scan, static_cast<int>(info.input_iMCU_row), InputPosition(check.Decode)});
}

bool TooLargeToCheck(const jpeg_decompress_struct& info) {
  return int64_t{info.image_width} * int64_t{info.image_height} > kProgressiveJoinPixels;
}

// Every scan read into the coefficients. jpeg_finish_decompress is not called: it frees
// them; reading stops at the end-of-image marker all the same.
bool ReadAllCoefficients(TProgressiveCheck& check, jvirt_barray_ptr*& arrays) {
  check.Progress.progress_monitor = NoteBand;
  check.Session.Info.client_data = &check;
  check.Session.Info.progress = &check.Progress;
  return JpegReadCoefficients(&check.Session, &arrays) != 0;
}

// One value per block of a component: what the scan adds to it.
struct TBlockPlane {
  int Width = 0;  // in blocks
  int Height = 0;
  std::vector<double> Values;

  double At(int row, int column) const { return Values[size_t(row) * size_t(Width) + size_t(column)]; }
};

// The first scan of averages gives the block's average level (its DC coefficient scaled back
// to levels per sample), as the eighth-size picture shows it. A first scan of a band of
// frequencies gives the magnitudes it sent; a refinement scan, the bits it sent (one bit
// per coefficient).
double ScanValue(const JCOEF* block, const TScanShape& scan, int quantDc) {
  if (scan.Ss == 0) return double(block[0]) * quantDc / 8.0;
  double sum = 0;
  for (int k = scan.Ss; k <= scan.Se && k < 64; ++k) {
    const int magnitude = std::abs(int{block[kNaturalOrder[size_t(k)]]}) >> scan.Al;
    sum += scan.Ah == 0 ? magnitude : (magnitude & 1);
  }
  return sum;
}

bool ReadPlane(TProgressiveCheck& check, jvirt_barray_ptr array,
               const jpeg_component_info& component, const TScanShape& scan, TBlockPlane& plane) {
  plane.Width = int(component.width_in_blocks);
  plane.Height = int(component.height_in_blocks);
  plane.Values.resize(size_t(plane.Width) * size_t(plane.Height));
  const int quantDc = component.quant_table ? component.quant_table->quantval[0] : 1;
  for (int row = 0; row < plane.Height; ++row) {
    JBLOCKARRAY blocks = nullptr;
    if (!JpegAccessBlockRow(&check.Session, array, JDIMENSION(row), &blocks)) return false;
    for (int column = 0; column < plane.Width; ++column) {
      plane.Values[size_t(row) * size_t(plane.Width) + size_t(column)] =
          ScanValue(blocks[0][column], scan, quantDc);
    }
  }
  return true;
}

// The scan and band of blocks that a join falls in, and how far into the band's data.
struct TJoinPlace {
  int Scan = 0;  // 0: the join lies in marker segments, before a scan's data: no band shows it
  int Band = 0;
  double Share = 0;
};

TJoinPlace PlaceOf(const std::vector<TBandMark>& marks, int64_t join) {
  for (size_t i = 0; i < marks.size(); ++i) {
    if (marks[i].Position < join) continue;
    if (i == 0 || marks[i].Bands == 0 || marks[i - 1].Scan != marks[i].Scan) return {};
    const int64_t start = marks[i - 1].Position;
    const int64_t end = marks[i].Position;
    const double share = end > start ? double(join - start) / double(end - start) : 0.0;
    return {marks[i].Scan, marks[i].Bands - 1, std::clamp(share, 0.0, 1.0)};
  }
  return {};
}

// Where a join lies in a component's rows of blocks: the row it splits and the column it
// splits at, the last row wholly before it and the first wholly after it. A scan of several
// components goes through a band unit by unit, each unit holding all the band's rows; a
// scan of one component goes through the band's rows one after the other.
struct TSplit {
  int Row = 0;
  int Column = 0;
  int Above = 0;
  int Below = 0;
};

TSplit SplitOf(const TJoinPlace& place, int rowsPerBand, int width, bool interleaved) {
  const int bandTop = place.Band * rowsPerBand;
  if (interleaved) {
    return {bandTop, int(place.Share * width), bandTop - 1, bandTop + rowsPerBand};
  }
  const double rows = place.Share * rowsPerBand;
  const int inBand = std::min(int(rows), rowsPerBand - 1);
  const int row = bandTop + inBand;
  return {row, int((rows - inBand) * width), row - 1, row + 1};
}

// The mean difference of two rows of block averages over columns [from, to).
double RowDifference(const TBlockPlane& plane, int first, int second, int from, int to) {
  if (to <= from) return 0.0;
  double sum = 0;
  for (int column = from; column < to; ++column) {
    sum += std::abs(plane.At(first, column) - plane.At(second, column));
  }
  return sum / double(to - from);
}

bool Differs(double across, double usual) {
  return across > kLevelFloor && across > kSeamFactor * usual;
}

// In the scan of averages a piece of other data, or of another picture, carries on from the
// last average of the photo's own: the level shifts or scrambles at the join. Where the
// split row shows both pieces, the step into it from the row above is compared between the
// two sides of the join. Where it is nearly all one piece's, the rows wholly on either side
// of the join are compared against rows as far apart above and below.
bool LevelSeam(const TBlockPlane& plane, const TSplit& split) {
  if (split.Above < 0 || split.Row >= plane.Height) return false;
  const int width = plane.Width;
  const int margin = std::max(2, width / 8);
  constexpr int kFewestColumns = 4;
  const auto difference = [&](int first, int second, int from, int to) {
    return RowDifference(plane, first, second, from, to);
  };
  if (split.Column >= margin + kFewestColumns && split.Column + margin + kFewestColumns <= width) {
    const double left = difference(split.Above, split.Row, 0, split.Column - margin);
    const double right = difference(split.Above, split.Row, split.Column + margin, width);
    return Differs(right, left);
  }
  const bool mostlyAfter = split.Column < margin + kFewestColumns;
  const int above = mostlyAfter ? split.Above : split.Below - 1;
  const int below = mostlyAfter ? split.Row : split.Below;
  const int span = below - above;
  if (below >= plane.Height) return false;  // the last rows: too little of the piece shows
  const double across = difference(above, below, 0, width);
  double usual = 0.0;
  if (above >= span) usual = difference(above - span, above, 0, width);
  if (below + span < plane.Height) usual = std::max(usual, difference(below, below + span, 0, width));
  return Differs(across, usual);
}

// How much each block's average differs from its neighbours': where the picture has edges
// and texture, its blocks carry energy in their frequencies too.
TBlockPlane LocalVariation(const TBlockPlane& levels) {
  TBlockPlane variation{levels.Width, levels.Height, std::vector<double>(levels.Values.size())};
  for (int row = 0; row < levels.Height; ++row) {
    for (int column = 0; column < levels.Width; ++column) {
      double sum = 0;
      int neighbours = 0;
      const auto add = [&](int r, int c) {
        if (r < 0 || c < 0 || r >= levels.Height || c >= levels.Width) return;
        sum += std::abs(levels.At(row, column) - levels.At(r, c));
        ++neighbours;
      };
      add(row - 1, column);
      add(row + 1, column);
      add(row, column - 1);
      add(row, column + 1);
      variation.Values[size_t(row) * size_t(levels.Width) + size_t(column)] =
          neighbours ? sum / neighbours : 0.0;
    }
  }
  return variation;
}

// The correlation of the blocks' energies with the local variation of their averages over
// blocks [from, to) in scan order.
double EnergyFollowsEdges(const TBlockPlane& energy, const TBlockPlane& variation, size_t from,
                          size_t to) {
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  for (size_t block = from; block < to; ++block) {
    const double x = std::log1p(energy.Values[block]);
    const double y = std::log1p(variation.Values[block]);
    sx += x;
    sy += y;
    sxx += x * x;
    syy += y * y;
    sxy += x * y;
  }
  const double n = double(to - from);
  const double spreadX = sxx - sx * sx / n;
  const double spreadY = syy - sy * sy / n;
  if (spreadX <= 0 || spreadY <= 0) return 0.0;
  return (sxy - sx * sy / n) / std::sqrt(spreadX * spreadY);
}

// A scan of frequencies holds one component, block by block in rows. The blocks before the
// join are the first piece's, those after it the next piece's. A piece of other data decodes
// into blocks whose energies are plausible one by one, but whose energy no longer follows
// the edges that the photo's own block averages show: where it did clearly before the join
// and hardly after it, the piece is not the photo's. A picture whose energy does not follow
// its edges (flat noise) gives no verdict here; its scans' structure still must hold.
bool EnergySeam(const TBlockPlane& energy, const TBlockPlane& levels, size_t joinBlock) {
  constexpr size_t kFewestBlocks = 96;
  const size_t blocks = energy.Values.size();
  if (joinBlock < kFewestBlocks || joinBlock + kFewestBlocks > blocks) return false;
  const TBlockPlane variation = LocalVariation(levels);
  const double before = EnergyFollowsEdges(energy, variation, 0, joinBlock);
  const double after = EnergyFollowsEdges(energy, variation, joinBlock, blocks);
  // The spread of a correlation measured over n blocks is about 1/sqrt(n).
  const double tolerance = 4.0 / std::sqrt(double(std::min(joinBlock, blocks - joinBlock)));
  return before > 2 * tolerance && after < before - tolerance && after < before / 2;
}

bool SeamAtJoin(TProgressiveCheck& check, jvirt_barray_ptr* arrays, int64_t join) {
  const TJoinPlace place = PlaceOf(check.Marks, join);
  if (place.Scan == 0) return false;
  const TScanShape& scan = check.Scans.at(place.Scan);
  if (scan.RefinesAverages()) return false;
  const TScanShape averages{{}, 0, 0, 0, 0};
  for (const int index : scan.Components) {
    const jpeg_component_info& component = check.Session.Info.comp_info[index];
    TBlockPlane levels;
    TBlockPlane plane;
    // A join that cannot be looked at is not proven sound.
    if (!ReadPlane(check, arrays[index], component, averages, levels)) return true;
    const TSplit split = SplitOf(place, component.v_samp_factor, levels.Width, scan.Interleaved());
    if (scan.Ss == 0) {
      if (LevelSeam(levels, split)) return true;
      continue;
    }
    if (!ReadPlane(check, arrays[index], component, scan, plane)) return true;
    const size_t joinBlock = size_t(split.Row) * size_t(plane.Width) + size_t(split.Column);
    if (EnergySeam(plane, levels, joinBlock)) return true;
  }
  return false;
}

}  // namespace

TDecodeVerdict CheckProgressiveJoins(const uint8_t* photo, size_t size,
                                     const std::vector<int64_t>& joins) {
  TProgressiveCheck check;
  TDecodeVerdict verdict;
  const bool headerRead = OpenFaultNoting(check.Decode, photo, size);
  if (headerRead && TooLargeToCheck(check.Session.Info)) {
    return verdict;  // not proven whole; no fault was met either
  }
  jvirt_barray_ptr* arrays = nullptr;
  const bool decoded = headerRead && ReadAllCoefficients(check, arrays);
  if (!decoded) NoteFaultUnlessNoted(check.Decode);
  verdict.FirstFault = check.Decode.FirstFault;
  const bool clean = decoded && ReadCleanly(check.Decode);
  for (const int64_t join : joins) {
    verdict.SeamAtJoin = verdict.SeamAtJoin || (clean && SeamAtJoin(check, arrays, join));
  }
  verdict.Whole = clean && !verdict.SeamAtJoin;
  verdict.BlocksWorked = static_cast<int64_t>(check.Session.BlocksCounted);
  return verdict;
}
