#include "scanner/LateJoin.h"

#include <algorithm>

#include "scanner/FragmentJoin.h"

namespace {

// The finds other than `own` whose bytes run on over where `piece` begins.
std::vector<size_t> FindsOver(const TRecoveredFiles& found, size_t own, const TPiece& piece) {
  std::vector<size_t> over;
  for (size_t index = 0; index < found.size(); ++index) {
    const TRecoveredFile& find = found[index];
    if (index != own && find.Pieces.empty() && find.Offset < piece.Offset &&
        piece.Offset < find.Offset + int64_t{find.Size}) {
      over.push_back(index);
    }
  }
  return over;
}

}  // namespace

// Photos in two pieces are put together first: the pieces they claim end the runs of data
// that the photos in more pieces are then searched through, which would otherwise run on
// into those pieces and lead their search astray. A photo whose first search meets a piece
// that a further one would have to follow is left there, not searched on through the whole
// card: the second round, allowed more pieces, searches it whole.
void TLateJoin::Run(TFragmentJoin& joiner, const TRecoveredFiles& found, const TJoinedFind& joined,
                    const TCutFind& cut, const std::function<bool()>& stopped,
                    const TProgress& progress) {
  if (Broken.empty()) return;
  std::sort(Broken.begin(), Broken.end(),
            [](const TBrokenFind& a, const TBrokenFind& b) { return a.Offset < b.Offset; });
  constexpr size_t kRounds = 2;
  const size_t mostPieces[kRounds] = {2, TFragmentJoin::kMaxPiecesFar};
  for (size_t round = 0; round < kRounds; ++round) {
    // Each round fills its share of the way.
    const TProgress roundProgress = [&](size_t done, size_t total) {
      progress(round * total + done, kRounds * total);
    };
    RunRound(joiner, found, joined, cut, stopped, roundProgress, mostPieces[round]);
  }
  progress(1, 1);
}

void TLateJoin::RunRound(TFragmentJoin& joiner, const TRecoveredFiles& found,
                         const TJoinedFind& joined, const TCutFind& cut,
                         const std::function<bool()>& stopped, const TProgress& progress,
                         size_t maxPieces) {
  std::vector<TBrokenFind> still;
  // Finds cut short on the way are searched after the others: the list grows.
  for (size_t at = 0; at < Broken.size(); ++at) {
    const TBrokenFind find = Broken[at];
    progress(at, Broken.size());
    if (stopped()) {
      still.push_back(find);
      continue;
    }
    const TJoinResult result =
        find.BreakAt >= 0 ? joiner.ExamineFarFromBreak(find.Offset, find.Layout.ScanDataStart,
                                                        find.BreakAt, maxPieces)
                          : joiner.ExamineFar(find.Offset, find.Layout.ScanDataStart,
                                              find.WalkEnd, maxPieces);
    if (result.Shape != TPhotoShape::Joined) {
      still.push_back(find);
      continue;
    }
    for (size_t piece = 1; piece < result.Pieces.size(); ++piece) {
      for (const size_t index : FindsOver(found, find.Index, result.Pieces[piece])) {
        cut(index, result.Pieces[piece].Offset - found[index].Offset);
        SearchOnceCut(index, result.Pieces[piece].Offset);
      }
    }
    joined(find, result.Pieces);
  }
  Broken = std::move(still);
}

// A find kept as it lay although its decode met a fault, now cut where another photo's
// piece begins: its own rest may lie anywhere else, as any broken photo's.
void TLateJoin::SearchOnceCut(size_t index, int64_t cutAt) {
  const auto faulty = Faulty.find(index);
  if (faulty == Faulty.end()) return;
  TBrokenFind find = faulty->second;
  find.BreakAt = cutAt;
  Broken.push_back(find);
  Faulty.erase(faulty);
}
