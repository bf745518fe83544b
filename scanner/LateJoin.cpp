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

void TLateJoin::Run(TFragmentJoin& joiner, const TRecoveredFiles& found, const TJoinedFind& joined,
                    const TCutFind& cut, const std::function<bool()>& stopped,
                    const TProgress& progress) {
  std::sort(Broken.begin(), Broken.end(),
            [](const TBrokenFind& a, const TBrokenFind& b) { return a.Offset < b.Offset; });
  std::vector<TBrokenFind> still;
  for (const TBrokenFind& find : Broken) {
    progress(size_t(&find - Broken.data()), Broken.size());
    if (stopped()) {
      still.push_back(find);
      continue;
    }
    const TJoinResult result = joiner.ExamineFar(find.Offset, find.Layout.ScanDataStart, find.WalkEnd);
    if (result.Shape != TPhotoShape::Joined) {
      still.push_back(find);
      continue;
    }
    for (size_t piece = 1; piece < result.Pieces.size(); ++piece) {
      for (const size_t index : FindsOver(found, find.Index, result.Pieces[piece])) {
        cut(index, result.Pieces[piece].Offset - found[index].Offset);
      }
    }
    joined(find, result.Pieces);
  }
  progress(Broken.size(), Broken.size());
  Broken = std::move(still);
}
