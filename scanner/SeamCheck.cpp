#include "scanner/SeamCheck.h"

#include <algorithm>
#include <cstdlib>

namespace {

// A column steps across the join when its step there exceeds this many times the largest
// step between neighbouring rows of it on either side, plus the floor. Rows of one picture
// step by their content, which shows in the rows around too; a hard edge of the picture
// that happens to lie at the join steps no more than one a few rows away would.
constexpr double kStepFactor = 3.0;
// Steps this small (in levels per sample) are no seam whatever the picture: flat areas
// differ by next to nothing row to row, and the decoder rounds.
constexpr int kStepFloor = 6;
// Neighbouring steps looked at on each side of the join.
constexpr int kStepsAround = 3;
// A seam steps across much of the picture's width; an edge of the picture's own (the top of
// a shape, a line of text) that the steps around do not explain steps across a small part.
// A join where fewer columns step, but some do (or some do against the middle steps of
// the next piece's rows), is a seam when the whole rows' mean steps say so too
// (BandsDiffer): that catches another picture of much the same kind, whose steps look like
// the picture's own in most columns.
constexpr double kSeamShare = 0.25;
// BandsDiffer: a join is a seam when the rows either side of it differ this many times
// more than rows as far apart do just above it and just below it, or than the first piece's
// columns of the same rows do.
constexpr double kSeamFactor = 3.0;
// Differences this small (in levels per sample) are no seam whatever the picture.
constexpr double kSeamFloor = 6.0;
// TurnsToNoise: the rise in the share of samples at 0 or 255 from the rows before the join
// to the rows after it that shows a piece of data the picture's coding does not fit.
constexpr double kClippedRise = 0.25;
// Fewest columns that must show the join on both sides for it to be judged at all.
constexpr size_t kFewestColumns = 4;
// SteppingBetweenBands: the boundaries between bands looked at on each side of the join, and
// the share of those after it that must step.
constexpr size_t kBandBoundariesJudged = 8;
constexpr double kBandsSteppingShare = 0.75;

// The rows that meet at the join in one column: the last the first piece gave it and the
// first the next piece did. Left of where the pieces meet in the band of the join, the band
// is the first piece's; right of it, the next piece's.
struct TCrossing {
  size_t Column = 0;
  size_t Old = 0;
  size_t New = 0;
  bool Left = false;
};

int Sample(const TDecodedRows& rows, size_t row, size_t column, int component) {
  return rows.Row(row)[column * size_t(rows.Components) + size_t(component)];
}

int Step(const TDecodedRows& rows, size_t upper, size_t lower, size_t column) {
  int sum = 0;
  for (int k = 0; k < rows.Components; ++k)
    sum += std::abs(Sample(rows, lower, column, k) - Sample(rows, upper, column, k));
  return sum;
}

// How far the column steps between neighbouring rows within kStepsAround of the join, each
// side keeping to its own piece's rows: the largest step of either side, or with
// `middleAfter`, of the next piece's rows the middle one. Another picture read with the
// wrong width wraps its rows round in the wrong place: a row here and there steps hard in
// rows otherwise as smooth as the first piece's, and the largest would hide the join.
int UsualStep(const TDecodedRows& rows, const TCrossing& at, bool middleAfter) {
  int usual = 0;
  for (int j = 0; j < kStepsAround && at.Old >= size_t(j) + 1; ++j)
    usual = std::max(usual, Step(rows, at.Old - j - 1, at.Old - j, at.Column));
  std::vector<int> after;
  for (int j = 0; j < kStepsAround && at.New + j + 1 < rows.Count(); ++j)
    after.push_back(Step(rows, at.New + j, at.New + j + 1, at.Column));
  if (after.empty()) return usual;
  std::sort(after.begin(), after.end());
  return std::max(usual, middleAfter ? after[after.size() / 2] : after.back());
}

// The first row given once the decoder had read past `join`.
size_t RowOfJoin(const TDecodedRows& rows, int64_t join) {
  size_t row = 0;
  while (row < rows.Count() && rows.ReadWhenGiven[row] < join) ++row;
  return row;
}

// The band of blocks that the join falls in mixes both pieces, taking its units as equally
// long. Columns near where they meet are left out, as the place is only estimated.
std::vector<TCrossing> Crossings(const TDecodedRows& rows, int64_t join) {
  const size_t joinRow = RowOfJoin(rows, join);
  const size_t perBand = size_t(rows.RowsPerBand);
  const size_t bandTop = joinRow / perBand * perBand;
  const int64_t bandStart = bandTop > 0 ? rows.ReadWhenGiven[bandTop - 1] : 0;
  const int64_t bandEnd = bandTop < rows.Count() ? rows.ReadWhenGiven[bandTop] : join;
  const size_t width = rows.Width();
  const double share =
      bandEnd > bandStart ? double(join - bandStart) / double(bandEnd - bandStart) : 0.0;
  const auto joinColumn = static_cast<size_t>(std::clamp(share, 0.0, 1.0) * double(width));
  const size_t margin = std::max<size_t>(2 * size_t(rows.ColumnsPerUnit), width / 8);
  std::vector<TCrossing> crossings;
  for (size_t column = 0; column < width; ++column) {
    if (column >= joinColumn + margin && bandTop > 0 && bandTop < rows.Count())
      crossings.push_back({column, bandTop - 1, bandTop, false});
    if (column + margin < joinColumn && bandTop + perBand < rows.Count())
      crossings.push_back({column, bandTop + perBand - 1, bandTop + perBand, true});
  }
  return crossings;
}

int Median(std::vector<int> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + ptrdiff_t(values.size() / 2), values.end());
  return values[values.size() / 2];
}

// Where both sides show, an edge of the picture at the rows where one side crosses steps
// in the other side's columns too, inside one piece: the median of those steps is usual
// for the crossing side.
struct TOtherSide {
  int ForLeft = 0;
  int ForRight = 0;
};

TOtherSide OtherSideSteps(const TDecodedRows& rows, const std::vector<TCrossing>& crossings) {
  const auto first = [&](bool left) {
    return std::find_if(crossings.begin(), crossings.end(),
                        [&](const TCrossing& at) { return at.Left == left; });
  };
  const auto leftAt = first(true);
  const auto rightAt = first(false);
  if (leftAt == crossings.end() || rightAt == crossings.end()) return {};
  std::vector<int> leftSteps, rightSteps;
  for (const TCrossing& at : crossings) {
    // The rows where the other side crosses, in this column.
    const TCrossing& other = at.Left ? *rightAt : *leftAt;
    (at.Left ? leftSteps : rightSteps).push_back(Step(rows, other.Old, other.New, at.Column));
  }
  return {Median(rightSteps), Median(leftSteps)};
}

// The share of columns whose step across the join stands out from the steps around it.
double SteppingShare(const TDecodedRows& rows, const std::vector<TCrossing>& crossings,
                     bool middleAfter) {
  const TOtherSide other = OtherSideSteps(rows, crossings);
  size_t stepping = 0;
  for (const TCrossing& at : crossings) {
    const int usual =
        std::max(UsualStep(rows, at, middleAfter), at.Left ? other.ForLeft : other.ForRight);
    const double bar = kStepFactor * usual + kStepFloor * rows.Components;
    if (Step(rows, at.Old, at.New, at.Column) > bar) ++stepping;
  }
  return double(stepping) / double(crossings.size());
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

// The second opinion, on the mean steps of whole rows. The band of blocks that the join
// falls in mixes both pieces: the first piece's units on the left, the next piece's on the
// right. Where both show, the step from the row above into the band is compared between the
// two sides: a picture's own edge steps alike on both, a piece of another picture only on
// its side. Where the band is nearly all one
// piece's, the last row above the band and the first below it are compared against rows as
// far apart on either side.
bool BandsDiffer(const TDecodedRows& rows, int64_t join) {
  const size_t joinRow = RowOfJoin(rows, join);
  const size_t band = joinRow / rows.RowsPerBand;
  if (band == 0) return false;  // no row of the first piece lies wholly above it
  const size_t above = band * rows.RowsPerBand - 1;
  if (above + 1 >= rows.Count()) return false;
  // Where the join falls in the band, taking its units as equally long.
  const int64_t bandStart = rows.ReadWhenGiven[above];
  const int64_t bandEnd = rows.ReadWhenGiven[above + 1];
  const size_t width = rows.RowBytes / rows.Components;
  const double share =
      bandEnd > bandStart ? double(join - bandStart) / double(bandEnd - bandStart) : 0.0;
  const auto joinColumn = static_cast<size_t>(std::clamp(share, 0.0, 1.0) * double(width));
  const size_t margin = std::max<size_t>(2 * rows.ColumnsPerUnit, width / 8);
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
  if (below + span < rows.Count())
    usual = std::max(usual, MeanDifference(rows, below, below + span));
  return Differs(across, usual);
}

// Samples at the ends of the range over the crossings' rows on one side of the join,
// kStepsAround rows deep, as a share of those looked at.
double ClippedShare(const TDecodedRows& rows, const std::vector<TCrossing>& crossings,
                    bool after) {
  size_t clipped = 0, looked = 0;
  for (const TCrossing& at : crossings) {
    for (int j = 0; j < kStepsAround; ++j) {
      const size_t row = after ? at.New + size_t(j) : at.Old - size_t(j);
      if (after ? row >= rows.Count() : at.Old < size_t(j)) break;
      for (int k = 0; k < rows.Components; ++k) {
        const int sample = Sample(rows, row, at.Column, k);
        clipped += sample == 0 || sample == 255 ? 1 : 0;
        ++looked;
      }
    }
  }
  return looked > 0 ? double(clipped) / double(looked) : 0.0;
}

// Data that another photo coded for other tables, or read out of step, decodes to blocks far
// out of the range: the rows after the join clip where the first piece's did not.
bool TurnsToNoise(const TDecodedRows& rows, const std::vector<TCrossing>& crossings) {
  return ClippedShare(rows, crossings, true) > ClippedShare(rows, crossings, false) + kClippedRise;
}

// How the rows of whole bands [firstBand, endBand) step, in levels per sample: between one
// band's last row and the next band's first, between neighbouring rows of one band, and
// between neighbouring samples along a row (the median over the rows).
struct TBandSteps {
  std::vector<double> Across;
  std::vector<double> Within;
  double Along = 0.0;
};

double MeanStepAlong(const TDecodedRows& rows, size_t row) {
  const uint8_t* samples = rows.Row(row);
  const size_t next = size_t(rows.Components);
  if (rows.RowBytes <= next) return 0.0;
  long sum = 0;
  for (size_t i = next; i < rows.RowBytes; ++i)
    sum += std::abs(int{samples[i]} - int{samples[i - next]});
  return double(sum) / double(rows.RowBytes - next);
}

TBandSteps BandSteps(const TDecodedRows& rows, size_t firstBand, size_t endBand) {
  const size_t perBand = size_t(rows.RowsPerBand);
  endBand = std::min(endBand, rows.Count() / perBand);
  TBandSteps steps;
  if (endBand <= firstBand) return steps;
  std::vector<double> along;
  for (size_t row = firstBand * perBand; row < endBand * perBand; ++row) {
    along.push_back(MeanStepAlong(rows, row));
    if (row + 1 == endBand * perBand) break;
    std::vector<double>& between = (row + 1) % perBand == 0 ? steps.Across : steps.Within;
    between.push_back(MeanDifference(rows, row, row + 1));
  }
  std::nth_element(along.begin(), along.begin() + ptrdiff_t(along.size() / 2), along.end());
  steps.Along = along[along.size() / 2];
  return steps;
}

double ShareAbove(const std::vector<double>& steps, double bar) {
  if (steps.empty()) return 0.0;
  const auto above =
      std::count_if(steps.begin(), steps.end(), [&](double step) { return step > bar; });
  return double(above) / double(steps.size());
}

double LargestStep(const TBandSteps& steps) {
  double largest = 0.0;
  for (const std::vector<double>* between : {&steps.Across, &steps.Within})
    for (const double step : *between) largest = std::max(largest, step);
  return largest;
}

// A piece of another photo of another width: each band of blocks holds a stretch of that
// photo's units, which carry on along the row, yet the band below holds a stretch from
// elsewhere in it. Nearly every boundary between its bands steps, far more than its rows
// step along, while the rows inside a band do not; the first piece's rows stepped so
// nowhere. A busy picture of the photo's own steps both ways alike; one of horizontal lines
// steps inside bands as often as between them, or before the join as well.
bool SteppingBetweenBands(const TDecodedRows& rows, int64_t join) {
  const size_t joinRow = RowOfJoin(rows, join);
  const size_t joinBand = joinRow / size_t(rows.RowsPerBand);
  const TBandSteps after = BandSteps(rows, joinBand + 1, joinBand + 2 + kBandBoundariesJudged);
  const size_t firstBefore = joinBand - std::min(joinBand, kBandBoundariesJudged + 1);
  const TBandSteps before = BandSteps(rows, firstBefore, joinBand);
  if (after.Across.size() < kBandBoundariesJudged || before.Across.empty()) return false;
  const double bar = std::max(kSeamFloor, kSeamFactor * (after.Along + 1.0));
  const double barAcross = std::max(bar, kSeamFactor * (LargestStep(before) + 1.0));
  // From the join on: where another piece begins a few bands later, the first bands step as
  // little as the first piece's.
  const bool fromTheJoin = after.Across[0] > barAcross && after.Across[1] > barAcross;
  return fromTheJoin && ShareAbove(after.Across, barAcross) >= kBandsSteppingShare &&
         ShareAbove(after.Within, bar) <= 1.0 - kBandsSteppingShare;
}

// The columns where the join can be judged; none where too little of either side shows.
std::vector<TCrossing> JudgedCrossings(const TDecodedRows& rows, int64_t join) {
  if (rows.Count() < 2 || rows.Width() == 0) return {};
  std::vector<TCrossing> crossings = Crossings(rows, join);
  if (crossings.size() < kFewestColumns) crossings.clear();
  return crossings;
}

// The first opinion, from the share of the columns whose step stands out against the
// steps around it (`share`).
bool FirstOpinion(const TDecodedRows& rows, const std::vector<TCrossing>& crossings, double share) {
  return share > kSeamShare || TurnsToNoise(rows, crossings);
}

}  // namespace

bool StepsShowSeamAt(const TDecodedRows& rows, int64_t join) {
  const std::vector<TCrossing> crossings = JudgedCrossings(rows, join);
  return !crossings.empty() &&
         FirstOpinion(rows, crossings, SteppingShare(rows, crossings, false));
}

bool SeamAt(const TDecodedRows& rows, int64_t join) {
  const std::vector<TCrossing> crossings = JudgedCrossings(rows, join);
  if (crossings.empty()) return false;
  const double share = SteppingShare(rows, crossings, false);
  if (FirstOpinion(rows, crossings, share) || SteppingBetweenBands(rows, join)) return true;
  if (!BandsDiffer(rows, join)) return false;
  return share > 0.0 || SteppingShare(rows, crossings, true) > kSeamShare;
}
