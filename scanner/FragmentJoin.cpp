#include "scanner/FragmentJoin.h"

#include <algorithm>
#include <numeric>

#include "rawdisk/DiskBuffer.h"
#include "scanner/DecodeCheck.h"
#include "scanner/JpegRules.h"

namespace {

int64_t TotalLength(const std::vector<TPiece>& pieces) {
  return std::accumulate(pieces.begin(), pieces.end(), int64_t{0},
                         [](int64_t sum, const TPiece& piece) { return sum + piece.Length; });
}

std::vector<TPiece> With(std::vector<TPiece> pieces, TPiece piece) {
  pieces.push_back(piece);
  return pieces;
}

}  // namespace

// The state of the search for one photo's pieces: what it may still spend, and the last
// long look, which the next candidate inside the same run of data can reuse.
struct TFragmentJoin::TSearch {
  int64_t DecodeLeft = kDecodeBudget;
  int64_t LookLeft = kLookBudget;
  std::vector<TPiece> Found;
  TEntropyCheck LastRun;
  int64_t LastRunFrom = -1;
  TEntropyState LastRunState;

  bool Exhausted() const { return DecodeLeft <= 0 || LookLeft <= 0; }
};

TFragmentJoin::TFragmentJoin(TDiskBuffer& buffer, const TVolumeLayout& layout, int64_t bound,
                             TMessagePump& pump)
    : Buffer(buffer), Pump(pump), Layout(layout), Bound(bound), Grid(layout) {}

// A photo that does not begin on the volume's cluster grid (one inside another file, or a
// grid read wrongly) is joined on the sector grid, where every cluster boundary lies.
TVolumeLayout TFragmentJoin::GridFor(int64_t offset) const {
  const bool onGrid = Layout.FromBootSector && offset >= Layout.DataStart &&
                      Layout.BoundaryAtOrBefore(offset) == offset;
  return onGrid ? Layout : TVolumeLayout{Buffer.GetBytesPerSector(), 0, false};
}

TJoinResult TFragmentJoin::Examine(int64_t offset, int64_t scanData, int64_t end) {
  Grid = GridFor(offset);
  TSearch search;
  const TEntropyCheck check = Look(search, scanData, end, TEntropyState{}, true);
  if (check.Verdict != TEntropyVerdict::Broken) return {};
  // A false alarm of the cheap look must never change a photo that is whole as it lies.
  if (DecodesWhole(search, {{offset, end - offset}})) return {};
  search.Found.clear();
  if (!JoinFrom(search, {}, offset, scanData, TEntropyState{}, check)) {
    return {TPhotoShape::Broken, {}};
  }
  for (size_t piece = 1; piece < search.Found.size(); ++piece) {
    Claimed.insert(search.Found[piece].Offset);
  }
  return {TPhotoShape::Joined, search.Found};
}

// Tries the last cluster boundaries up to the fault as the end of the piece, latest first.
bool TFragmentJoin::JoinFrom(TSearch& search, const std::vector<TPiece>& settled,
                             int64_t pieceStart, int64_t dataFrom, TEntropyState entry,
                             const TEntropyCheck& broken) {
  int64_t breakAt = Grid.BoundaryAtOrBefore(broken.Position);
  for (int tried = 0; tried < kBreaksTried && breakAt > pieceStart && breakAt >= dataFrom;
       ++tried, breakAt -= Grid.ClusterBytes) {
    TEntropyState state = entry;
    if (breakAt > dataFrom) {
      const TEntropyCheck upToBreak = Look(search, dataFrom, breakAt, entry);
      if (upToBreak.Verdict != TEntropyVerdict::Unfinished) continue;
      state = upToBreak.State;
    }
    const std::vector<TPiece> pieces = With(settled, {pieceStart, breakAt - pieceStart});
    if (TryNextPieces(search, pieces, breakAt, state)) return true;
    if (search.Exhausted()) return false;
  }
  return false;
}

bool TFragmentJoin::TryNextPieces(TSearch& search, const std::vector<TPiece>& settled,
                                  int64_t breakAt, TEntropyState state) {
  const int64_t volumeEnd = Buffer.GetSectorCount() * Buffer.GetBytesPerSector();
  const int64_t spanEnd = std::min(breakAt + kSearchSpan, volumeEnd);
  for (int64_t candidate = breakAt + Grid.ClusterBytes; candidate < spanEnd;
       candidate += Grid.ClusterBytes) {
    Pump.LetPendingMessagesRun();
    if (Claimed.count(candidate) > 0) continue;
    // A whole photo's clusters are its own: none of them can carry this one on.
    const int64_t wholeEnd = WholePhotoEnd(search, candidate);
    if (wholeEnd > candidate) {
      candidate = Grid.BoundaryAtOrAfter(wholeEnd) - Grid.ClusterBytes;
      continue;
    }
    if (TryCandidate(search, settled, candidate, state)) return true;
    if (search.Exhausted()) return false;
  }
  return false;
}

// A candidate must carry the photo's data on through its first cluster before anything
// dearer is spent on it; then its data is followed to its end or its own break.
bool TFragmentJoin::TryCandidate(TSearch& search, const std::vector<TPiece>& settled,
                                 int64_t candidate, TEntropyState state) {
  const int64_t room = Bound - TotalLength(settled);
  if (room <= 0) return false;
  const int64_t limit = candidate + room;
  TEntropyCheck run = Look(search, candidate, std::min(limit, candidate + Grid.ClusterBytes),
                           state);
  if (run.Verdict == TEntropyVerdict::Broken) return false;
  if (run.Verdict == TEntropyVerdict::Unfinished) run = LookOnFrom(search, candidate, limit, state);
  if (run.Verdict == TEntropyVerdict::ReachedEnd) {
    return DecodesWhole(search, With(settled, {candidate, run.Position - candidate}));
  }
  if (run.Verdict == TEntropyVerdict::Broken && settled.size() + 1 < kMaxPieces) {
    return JoinFrom(search, settled, candidate, candidate, state, run);
  }
  return false;
}

TEntropyCheck TFragmentJoin::Look(TSearch& search, int64_t from, int64_t limit,
                                  TEntropyState state, bool endsAtLimit) {
  TEntropyLook look;
  look.EndsAtLimit = endsAtLimit;
  look.From = from;
  look.Limit = limit;
  look.State = state;
  look.Grid = Grid;
  look.Claimed = &Claimed;
  const TEntropyCheck check = CheckEntropyData(Buffer, look);
  search.LookLeft -= check.Position - from;
  return check;
}

// Data without restart markers reads alike from any point of it: a candidate inside the
// run that the last long look followed ends where that run ended, without a second look.
TEntropyCheck TFragmentJoin::LookOnFrom(TSearch& search, int64_t from, int64_t limit,
                                        TEntropyState state) {
  const TEntropyCheck& last = search.LastRun;
  if (search.LastRunFrom >= 0 && search.LastRunFrom < from && from < last.Position &&
      last.Restarts == 0 && last.Position <= limit && last.Verdict != TEntropyVerdict::Unfinished &&
      search.LastRunState.NextRestart == state.NextRestart) {
    TEntropyCheck reused = last;
    reused.LastSound = std::max(from, last.LastSound);
    reused.StateAtLastSound = state;
    reused.State = state;
    return reused;
  }
  search.LastRun = Look(search, from, limit, state);
  search.LastRunFrom = from;
  search.LastRunState = state;
  return search.LastRun;
}

bool TFragmentJoin::DecodesWhole(TSearch& search, const std::vector<TPiece>& pieces) {
  const int64_t size = TotalLength(pieces);
  if (size > search.DecodeLeft) {
    search.DecodeLeft = 0;
    return false;
  }
  search.DecodeLeft -= size;
  TotalDecoded += size;
  TBuffData photo;
  photo.reserve(static_cast<size_t>(size));
  for (const TPiece& piece : pieces) {
    TBuffData bytes;
    Buffer.ReadBytes(static_cast<uint32_t>(piece.Length), bytes, piece.Offset);
    if (static_cast<int64_t>(bytes.size()) != piece.Length) return false;
    photo.insert(photo.end(), bytes.begin(), bytes.end());
  }
  std::vector<int64_t> joins;
  int64_t at = 0;
  for (size_t piece = 0; piece + 1 < pieces.size(); ++piece) joins.push_back(at += pieces[piece].Length);
  if (!CheckDecoding(photo.data(), photo.size(), joins).Whole) return false;
  search.Found = pieces;
  return true;
}

int64_t TFragmentJoin::WholePhotoEnd(TSearch& search, int64_t start) {
  uint8_t signature[4];
  if (Buffer.CopyBytes(signature, 4, start) != 4 || !IsAnyJpegStart(signature)) return -1;
  const auto known = WholePhotos.find(start);
  if (known != WholePhotos.end()) return known->second;
  int64_t end = -1;
  const int64_t pair = WalkToEndMarker(Buffer, start, Bound, Pump);
  if (pair >= 0) {
    const TJpegLayout layout = ParseJpegLayout(Buffer, start, pair, Bound);
    const int64_t photoEnd = layout.PairInHeaderSegment && layout.End > pair + 2 ? layout.End : pair + 2;
    const TVolumeLayout grid = Grid;
    Grid = GridFor(start);
    const bool sound = layout.ScanDataStart >= 0 &&
                       Look(search, layout.ScanDataStart, photoEnd, TEntropyState{}, true).Verdict ==
                           TEntropyVerdict::ReachedEnd;
    Grid = grid;
    const std::vector<TPiece> found = search.Found;
    if (sound && DecodesWhole(search, {{start, photoEnd - start}})) end = photoEnd;
    search.Found = found;
  }
  WholePhotos[start] = end;
  return end;
}
