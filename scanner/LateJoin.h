#pragma once
// Puts together, once the whole card was read, the photos that broke off and whose next
// piece did not lie just after the break. A camera that fills its card from the start
// writes on in the next free clusters, which can lie hundreds of megabytes on, or inside
// what is left of an older deleted photo: that photo's head is still there and its find ran
// on into this photo's piece. Such a find is cut where the piece begins and stays marked as
// breaking off; the piece is given to the photo it carries on. Finds are taken in the order
// of their offsets, so that the result depends on the card's bytes alone.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "scanner/FragmentJoin.h"
#include "scanner/JpegRules.h"
#include "scanner/RecoveredFiles.h"


class TLateJoin {
 public:
  // A find that broke off: its index among the finds, where it begins, its header's layout
  // and where the end-marker walk ended it.
  struct TBrokenFind {
    size_t Index = 0;
    int64_t Offset = 0;
    TJpegLayout Layout;
    int64_t WalkEnd = 0;
    int64_t BreakAt = -1;  // where its data is known to stop being its own, if it is
  };
  // The find is the photo put together from `pieces`.
  using TJoinedFind =
      std::function<void(const TBrokenFind& find, const std::vector<TPiece>& pieces)>;
  // The find at `index` ends after `size` bytes: another photo's piece begins there.
  using TCutFind = std::function<void(size_t index, int64_t size)>;

  void Note(const TBrokenFind& find) { Broken.push_back(find); }
  // A find kept as it lies whose decode met a fault: searched like a broken one if a piece
  // of another photo found inside it cuts it short.
  void NoteFaulty(const TBrokenFind& find) { Faulty[find.Index] = find; }
  // The finds still broken off, by offset, once Run is done.
  const std::vector<TBrokenFind>& StillBroken() const { return Broken; }

  // How far the search stands: `done` of `total` steps (each find is searched in each round).
  using TProgress = std::function<void(size_t done, size_t total)>;

  // `found`: the finds as they stand, which `joined` and `cut` change. `stopped` is asked
  // before each find: a scan stopped by its user searches no further. `progress` is told
  // before each find and once all were searched.
  void Run(TFragmentJoin& joiner, const TRecoveredFiles& found, const TJoinedFind& joined,
           const TCutFind& cut, const std::function<bool()>& stopped, const TProgress& progress);

 private:
  void RunRound(TFragmentJoin& joiner, const TRecoveredFiles& found, const TJoinedFind& joined,
                const TCutFind& cut, const std::function<bool()>& stopped,
                const TProgress& progress, size_t maxPieces);
  void SearchOnceCut(size_t index, int64_t cutAt);

  std::vector<TBrokenFind> Broken;
  std::map<size_t, TBrokenFind> Faulty;
};
