#include "scanner/FragmentJoin.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <numeric>
#include <optional>

#include "rawdisk/DiskBuffer.h"
#include "scanner/BreakLookAhead.h"
#include "scanner/DecodeCheck.h"
#include "scanner/JpegRules.h"
#include "scanner/ProgressiveScans.h"

namespace {

int64_t TotalLength(const std::vector<TPiece>& pieces) {
  return std::accumulate(pieces.begin(), pieces.end(), int64_t{0},
                         [](int64_t sum, const TPiece& piece) { return sum + piece.Length; });
}

std::vector<TPiece> With(std::vector<TPiece> pieces, TPiece piece) {
  pieces.push_back(piece);
  return pieces;
}

// What a look that met a break at `position` would tell.
TEntropyCheck BrokenAt(int64_t position) {
  TEntropyCheck broken;
  broken.Verdict = TEntropyVerdict::Broken;
  broken.Position = position;
  return broken;
}


}  // namespace

// The state of the search for one photo's pieces: what it may still spend, and the last
// long look, which the next candidate inside the same run of data can reuse.
struct TFragmentJoin::TSearch {
  int64_t DecodeLeft = kDecodeBudget;
  int64_t BlocksLeft = kDecodeBlocks;
  int64_t LookLeft = kLookBudget;
  std::vector<TPiece> Found;
  TEntropyCheck LastRun;
  int64_t LastRunFrom = -1;
  TEntropyState LastRunState;
  // The next pieces are searched on the whole card (ExamineFar), not only after the break.
  bool Far = false;
  size_t FarPieces = kMaxPiecesFar;
  // Before the earliest break its first piece may have: its data up to there is its own.
  int64_t OwnUpTo = INT64_MAX;
  // The last whole decode's verdict.
  TDecodeVerdict LastDecode;
  // A search on the whole card allowed fewer pieces than kMaxPiecesFar ends at the first
  // candidate that carries the photo on into data that breaks off, where it would need a
  // further piece (`Deferred`): it is left to a search allowed more, which finds what this
  // one could, and more.
  bool Deferred = false;

  size_t MaxPieces() const { return Far ? FarPieces : kMaxPieces; }
  bool DefersAtPiecesLimit() const { return Far && FarPieces < kMaxPiecesFar; }
  bool Exhausted() const { return DecodeLeft <= 0 || BlocksLeft <= 0 || LookLeft <= 0 || Deferred; }
};

TFragmentJoin::TFragmentJoin(TDiskBuffer& buffer, const TVolumeLayout& layout, int64_t bound,
                             TMessagePump& pump)
    : Buffer(buffer),
      Pump(pump),
      Layout(layout),
      Bound(bound),
      Grid(layout),
      ScanBlocksLeft(std::max(kLeastScanBlocks, buffer.GetSectorCount() *
                                                    buffer.GetBytesPerSector() * kScanBlocksPerByte)) {
}

// A decode's work counted against the find's and the scan's budgets of blocks.
void TFragmentJoin::ChargeBlocks(TSearch& search, int64_t blocks) {
  search.BlocksLeft -= blocks;
  ScanBlocksLeft -= blocks;
  TotalBlocks += blocks;
}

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
  return ExamineWith(search, offset, scanData, end);
}

bool TFragmentJoin::SearchesFarFor(int64_t offset) const {
  return GridFor(offset).FromBootSector;
}

TJoinResult TFragmentJoin::ExamineFar(int64_t offset, int64_t scanData, int64_t end,
                                      size_t maxPieces) {
  if (!SearchesFarFor(offset)) return {TPhotoShape::Broken, {}};
  TSearch search = FarSearch(offset, maxPieces);
  return ExamineWith(search, offset, scanData, end);
}

TJoinResult TFragmentJoin::ExamineFarFromBreak(int64_t offset, int64_t scanData, int64_t breakAt,
                                               size_t maxPieces) {
  if (!SearchesFarFor(offset)) return {TPhotoShape::Broken, {}};
  TSearch search = FarSearch(offset, maxPieces);
  if (JoinFrom(search, {}, offset, scanData, TEntropyState{}, BrokenAt(breakAt))) {
    return Joined(search);
  }
  return {TPhotoShape::Broken, {}};
}

// A search on the whole card for the photo at `offset`, on its grid.
TFragmentJoin::TSearch TFragmentJoin::FarSearch(int64_t offset, size_t maxPieces) {
  Grid = GridFor(offset);
  TSearch search;
  search.Far = true;
  search.FarPieces = maxPieces;
  return search;
}

void TFragmentJoin::NoteWhole(int64_t start, int64_t end) {
  if (end > start) WholeSpans[start] = std::max(WholeSpans[start], end);
}

bool TFragmentJoin::WithinWhole(int64_t from, int64_t to) const {
  auto span = WholeSpans.upper_bound(from);
  if (span == WholeSpans.begin()) return false;
  return std::prev(span)->second >= to;
}

// A photo that breaks off keeps its own data up to the earliest break tried: no other
// photo's piece lies there.
TJoinResult TFragmentJoin::ExamineWith(TSearch& search, int64_t offset, int64_t scanData,
                                       int64_t end) {
  const TJoinResult result = ExamineShape(search, offset, scanData, end);
  if (result.Shape == TPhotoShape::Broken && search.OwnUpTo != INT64_MAX) {
    NoteWhole(offset, search.OwnUpTo);
  }
  return result;
}

TJoinResult TFragmentJoin::ExamineShape(TSearch& search, int64_t offset, int64_t scanData,
                                        int64_t end) {
  const TEntropyCheck check = Look(search, scanData, end, TEntropyState{}, true);
  if (check.Verdict == TEntropyVerdict::Broken) {
    return ExamineBroken(search, offset, scanData, end, check);
  }
  if (check.Verdict == TEntropyVerdict::ReachedEnd &&
      !VouchedFor(check, offset, scanData)) {
    return ExamineUnvouched(search, offset, scanData, end);
  }
  return {};
}

// A false alarm of the cheap look must never change a photo that is whole as it lies: it is
// decoded first. The codes of another photo's data may carry on the photo's own for a while
// (restart markers whose sequence happens to go on, the same tables, a progressive scan's
// codes), so that the look breaks well after the photo's data stops being its own: where
// the decode shows that stop before the clusters the look's break is tried at (where the
// picture stops carrying itself on, or where the decoder met its first fault), the search
// goes on from there first.
TJoinResult TFragmentJoin::ExamineBroken(TSearch& search, int64_t offset, int64_t scanData,
                                         int64_t end, const TEntropyCheck& check) {
  std::optional<TBreakLook> look = SequentialBreakLook(search, offset, scanData, end);
  if (look ? look->Verdict.Whole : DecodesWhole(search, {{offset, end - offset}})) return {};
  if (!look) look = TBreakLook{search.LastDecode, {}};
  search.Found.clear();
  if (JoinFromBreaksBefore(search, *look, offset, scanData, end, check.Position)) {
    return Joined(search);
  }
  if (!search.Exhausted() && JoinFrom(search, {}, offset, scanData, TEntropyState{}, check)) {
    return Joined(search);
  }
  return {TPhotoShape::Broken, {}};
}

// The decode that tells where a baseline photo's picture stops carrying itself on, charged
// as a whole decode; none for a progressive photo, whose rows come only at its end.
std::optional<TBreakLook> TFragmentJoin::SequentialBreakLook(TSearch& search, int64_t offset,
                                                             int64_t scanData, int64_t end) {
  TBuffData header;
  Buffer.ReadBytes(static_cast<uint32_t>(scanData - offset), header, offset);
  if (!IsSequentialHeader(header.data(), header.size())) return std::nullopt;
  std::optional<TBreakLook> look = BreakLookOf(offset, scanData, end);
  if (!look) return std::nullopt;
  search.DecodeLeft -= end - offset;
  TotalDecoded += end - offset;
  ChargeBlocks(search, look->Verdict.BlocksWorked);
  return look;
}

// The breaks the decode found that lie before every break JoinFrom tries for the look's
// break at `lookBreak`, tried within the search's share for a break only the decode shows.
bool TFragmentJoin::JoinFromBreaksBefore(TSearch& search, const TBreakLook& look, int64_t offset,
                                         int64_t scanData, int64_t end, int64_t lookBreak) {
  const int64_t earliestTried =
      Grid.BoundaryAtOrBefore(lookBreak) - (kBreaksTried - 1) * Grid.ClusterBytes;
  const int64_t budget = std::min(search.DecodeLeft, kUnvouchedSearch);
  const int64_t rest = search.DecodeLeft - budget;
  search.DecodeLeft = budget;
  bool joined = false;
  for (const int64_t at : BreaksFound(look, offset, scanData, end)) {
    if (at >= earliestTried || search.Exhausted()) continue;
    joined = JoinFrom(search, {}, offset, scanData, TEntropyState{}, BrokenAt(at));
    if (joined) break;
  }
  search.DecodeLeft += rest;
  return joined;
}

// Where the photo that begins at `offset` may break, on the card, first first: where its
// picture stops carrying itself on, then where the decoder first met a fault in its coded
// data, unless that is in the last cluster (a fault at the end, such as data cut short or
// left over, says nothing of where the break is) or the seams' breaks already cover it.
std::vector<int64_t> TFragmentJoin::BreaksFound(const TBreakLook& look, int64_t offset,
                                                int64_t scanData, int64_t end) const {
  std::vector<int64_t> breaks;
  for (const int64_t seam : look.Seams) breaks.push_back(offset + seam);
  const int64_t fault = look.Verdict.FirstFault >= 0 ? offset + look.Verdict.FirstFault : -1;
  const bool inside = fault >= scanData && Grid.BoundaryAtOrAfter(fault + 1) < end;
  const bool covered = std::any_of(breaks.begin(), breaks.end(), [&](int64_t at) {
    return at <= fault && fault < at + Grid.ClusterBytes;
  });
  if (inside && !covered) breaks.push_back(fault);
  return breaks;
}

int64_t TFragmentJoin::FirstClaimedWithin(int64_t from, int64_t to) const {
  const auto claimed = Claimed.upper_bound(from);
  return claimed != Claimed.end() && *claimed < to ? *claimed : -1;
}

TJoinResult TFragmentJoin::Joined(const TSearch& search) {
  for (size_t piece = 1; piece < search.Found.size(); ++piece) {
    Claimed.insert(search.Found[piece].Offset);
  }
  for (const TPiece& piece : search.Found) NoteWhole(piece.Offset, piece.Offset + piece.Length);
  return {TPhotoShape::Joined, search.Found};
}

// Another photo's coded data carried on from a cluster boundary passes the cheap look
// unless restart markers tell: the photo is decoded, and where its picture stops carrying
// itself on, the clusters after are searched as after any break.
TJoinResult TFragmentJoin::ExamineUnvouched(TSearch& search, int64_t offset, int64_t scanData,
                                            int64_t end) {
  if (ScanBlocksLeft <= 0) return {};
  if (KnownWhole(offset, end)) return {};
  const std::optional<TBreakLook> look = BreakLookOf(offset, scanData, end);
  if (!look) return {};
  TotalDecoded += end - offset;
  ChargeBlocks(search, look->Verdict.BlocksWorked);
  if (look->Verdict.Whole) return {};
  TJoinResult result = SearchFromBreaks(search, *look, offset, scanData, end);
  result.Faulty = result.Shape == TPhotoShape::Whole;
  return result;
}

// The cluster boundaries inside the photo's coded data, as bytes of the photo.
std::vector<int64_t> TFragmentJoin::BoundariesIn(int64_t offset, int64_t scanData,
                                                 int64_t end) const {
  std::vector<int64_t> boundaries;
  for (int64_t at = Grid.BoundaryAtOrAfter(scanData + 1); at < end; at += Grid.ClusterBytes) {
    boundaries.push_back(at - offset);
  }
  return boundaries;
}

// A photo that may not be whole is looked at again by each search that comes to it (the
// scan's, then each round on the whole card): the look made first is kept, as the same bytes
// give the same look.
std::optional<TBreakLook> TFragmentJoin::BreakLookOf(int64_t offset, int64_t scanData,
                                                     int64_t end) {
  const auto kept = BreakLooks.find({offset, end});
  if (kept != BreakLooks.end()) return kept->second;
  std::optional<TBreakLook> look = MadeBreakLook(offset, scanData, end);
  if (look) BreakLooks.emplace(std::make_pair(offset, end), *look);
  return look;
}

// The look made ahead when there is one: the same as one made now, from the same bytes,
// which are then copied only when no look was made ahead. None when they cannot all be read.
std::optional<TBreakLook> TFragmentJoin::MadeBreakLook(int64_t offset, int64_t scanData,
                                                       int64_t end) {
  const int64_t size = end - offset;
  if (Ahead) {
    std::optional<TBreakLook> ahead = Ahead->Take(offset, size);
    if (ahead) return ahead;
  }
  TBuffData photo;
  Buffer.ReadBytes(static_cast<uint32_t>(size), photo, offset);
  if (static_cast<int64_t>(photo.size()) != size) return std::nullopt;
  if (IsSequentialHeader(photo.data(), static_cast<size_t>(scanData - offset))) {
    return LocateBreak(photo.data(), photo.size(), BoundariesIn(offset, scanData, end),
                       kSeamsTried);
  }
  // A progressive photo's rows come only at its end and place no break; its decode holds all
  // its coefficients. It is decoded only when its scans' codes meet a fault before its end,
  // to tell where the decoder first meets one.
  if (!ScansFaultBeforeEnd(photo)) return TBreakLook{};
  return TBreakLook{CheckDecoding(photo.data(), photo.size()), {}};
}

// Restart markers that the cheap look followed in their sequence up to the photo's end
// vouch for its data: another photo's data would have broken the sequence, or left a long
// run without them before the end. Another photo's markers may carry the sequence on to that
// photo's own end marker, though: where the header tells how many a whole photo holds, there
// must be that many. The header is read only for a photo the markers would vouch for.
bool TFragmentJoin::VouchedFor(const TEntropyCheck& check, int64_t offset, int64_t scanData) {
  if (check.Restarts == 0) return false;
  const int64_t interval = (check.LastSound - scanData) / check.Restarts;
  if (check.Position - check.LastSound > 2 * interval + 64) return false;
  const int64_t expected = RestartsExpected(offset, scanData);
  return expected < 0 || check.Restarts == expected;
}

int64_t TFragmentJoin::RestartsExpected(int64_t offset, int64_t scanData) {
  TBuffData header;
  Buffer.ReadBytes(static_cast<uint32_t>(scanData - offset), header, offset);
  return RestartsInWholeData(header.data(), header.size());
}

bool TFragmentJoin::ScansFaultBeforeEnd(const TBuffData& photo) {
  bool faults = false;
  TProgressiveContinuation::FromFirstPiece(photo.data(), photo.size(), &faults);
  return faults;
}

void TFragmentJoin::OfferAhead(int64_t offset, int64_t scanData, int64_t end) {
  if (!Ahead || !Ahead->HasRoomFor(end - offset) || KnownWhole(offset, end)) return;
  const TVolumeLayout grid = Grid;
  Grid = GridFor(offset);
  TSearch search;
  const TEntropyCheck check = Look(search, scanData, end, TEntropyState{}, true);
  if (check.Verdict == TEntropyVerdict::ReachedEnd &&
      !VouchedFor(check, offset, scanData)) {
    TBuffData photo;
    Buffer.ReadBytes(static_cast<uint32_t>(end - offset), photo, offset);
    if (static_cast<int64_t>(photo.size()) == end - offset &&
        IsSequentialHeader(photo.data(), static_cast<size_t>(scanData - offset))) {
      Ahead->Offer(offset, std::move(photo), BoundariesIn(offset, scanData, end));
    }
  }
  Grid = grid;
}

// A photo whose picture turns into another is marked when no rest of it is found; one that
// only faults is kept as it lies, as a photo the decoder cannot read may still be whole.
TJoinResult TFragmentJoin::SearchFromBreaks(TSearch& search, const TBreakLook& look, int64_t offset,
                                            int64_t scanData, int64_t end) {
  TJoinResult result;
  if (!look.Seams.empty()) result = {TPhotoShape::Broken, {}};
  search.DecodeLeft = kUnvouchedSearch;
  for (const int64_t at : BreaksFound(look, offset, scanData, end)) {
    search.Found.clear();
    if (JoinFrom(search, {}, offset, scanData, TEntropyState{}, BrokenAt(at))) return Joined(search);
    if (search.Exhausted()) break;
  }
  return result;
}

// Tries the last cluster boundaries up to the fault as the end of the piece, latest first.
bool TFragmentJoin::JoinFrom(TSearch& search, const std::vector<TPiece>& settled,
                             int64_t pieceStart, int64_t dataFrom, TEntropyState entry,
                             const TEntropyCheck& broken) {
  int64_t breakAt = Grid.BoundaryAtOrBefore(broken.Position);
  if (settled.empty()) {
    search.OwnUpTo = std::min(search.OwnUpTo, breakAt - (kBreaksTried - 1) * Grid.ClusterBytes);
  }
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
  if (search.Far) return TryFarPieces(search, settled, breakAt, state);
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
    int64_t passedTo = candidate;
    if (TryCandidate(search, settled, candidate, state, passedTo)) return true;
    if (search.Exhausted()) return false;
    candidate = std::max(candidate, Grid.BoundaryAtOrAfter(passedTo) - Grid.ClusterBytes);
  }
  return false;
}

// A camera writes on in the next free clusters, which lie after the break when its card
// was filled from the start, or anywhere once it began again from the start: the rest of the
// card after the break first, then the card from its start.
bool TFragmentJoin::TryFarPieces(TSearch& search, const std::vector<TPiece>& settled,
                                 int64_t breakAt, TEntropyState state) {
  // Pieces whose own data faults take no rest: the whole card is not looked through for one.
  LearnFirstPieces(settled);
  if (FirstPiecesFault) return false;
  const int64_t volumeEnd = Buffer.GetSectorCount() * Buffer.GetBytesPerSector();
  const int64_t dataStart = Grid.BoundaryAtOrAfter(Grid.DataStart);
  const int64_t ranges[][2] = {{breakAt + Grid.ClusterBytes, volumeEnd}, {dataStart, breakAt}};
  for (const auto& [from, to] : ranges) {
    for (int64_t candidate = PastWhole(from); candidate < to;
         candidate = PastWhole(candidate + Grid.ClusterBytes)) {
      Pump.LetPendingMessagesRun();
      int64_t passedTo = candidate;
      if (TryFarCandidate(search, settled, candidate, state, passedTo)) return true;
      if (search.Exhausted()) return false;
      candidate = std::max(candidate, Grid.BoundaryAtOrAfter(passedTo) - Grid.ClusterBytes);
    }
  }
  return false;
}

std::vector<TPiece> TFragmentJoin::JoinAppendedRest(const std::vector<TPiece>& pieces,
                                                    const std::vector<TAppendedImage>& images,
                                                    const TPassing& passing) {
  if (images.empty() || !SearchesFarFor(pieces.front().Offset)) return {};
  Grid = GridFor(pieces.front().Offset);
  int64_t size = 0;
  for (const TAppendedImage& image : images) size = std::max(size, image.Start + image.Size);
  if (size > Bound) return {};
  const TPiece last = pieces.back();
  const std::vector<std::pair<int64_t, int64_t>> breaks = RestBreaks(pieces, size);
  const int64_t volumeEnd = Buffer.GetSectorCount() * Buffer.GetBytesPerSector();
  int decodes = 0;
  for (int64_t candidate = PastWhole(Grid.BoundaryAtOrAfter(Grid.DataStart));
       candidate < volumeEnd && decodes < kMostRestDecodes;
       candidate = PastWhole(candidate + Grid.ClusterBytes)) {
    Pump.LetPendingMessagesRun();
    if (passing) passing(candidate, volumeEnd);
    if (Claimed.count(candidate) > 0 || IsOwnPiece(pieces, candidate)) continue;
    for (const auto& [breakAt, rest] : breaks) {
      // The last piece's run up to the break is the photo's own.
      const bool ownRun = last.Offset <= candidate && candidate <= breakAt;
      if (ownRun || OverlapsWhole(candidate, candidate + rest) ||
          !EndsWithEndMarker(candidate, rest)) {
        continue;
      }
      std::vector<TPiece> joined = pieces;
      joined.back().Length = breakAt - last.Offset;
      joined.push_back({candidate, rest});
      if (HoldsAppendedImages(joined, images)) {
        Claimed.insert(candidate);
        NoteWhole(candidate, candidate + rest);
        return joined;
      }
      if (++decodes >= kMostRestDecodes) break;
    }
  }
  return {};
}

// Where the last piece's run of clusters may end, each with the bytes of the photo's `size`
// it leaves for the rest: at the end of the cluster its bytes end in at least, or at any
// boundary after it before the photo's end.
std::vector<std::pair<int64_t, int64_t>> TFragmentJoin::RestBreaks(
    const std::vector<TPiece>& pieces, int64_t size) const {
  const TPiece& last = pieces.back();
  const int64_t beforeLast = TotalLength(pieces) - last.Length;
  std::vector<std::pair<int64_t, int64_t>> breaks;
  for (int64_t at = Grid.BoundaryAtOrAfter(last.Offset + last.Length);
       breaks.size() < kMostRestBreaks; at += Grid.ClusterBytes) {
    const int64_t rest = size - (beforeLast + at - last.Offset);
    if (rest <= 0) break;
    breaks.emplace_back(at, rest);
  }
  return breaks;
}

bool TFragmentJoin::OverlapsWhole(int64_t from, int64_t to) const {
  const auto next = WholeSpans.upper_bound(from);
  return PastWhole(from) != from || (next != WholeSpans.end() && next->first < to);
}

bool TFragmentJoin::EndsWithEndMarker(int64_t at, int64_t length) {
  uint8_t end[2];
  return length >= 2 && Buffer.CopyBytes(end, 2, at + length - 2) == 2 &&
         end[0] == JpegMarker::kPrefix && end[1] == JpegMarker::kEndOfImage;
}

// Every listed image begins with a start marker and ends with an end marker where the index
// says, and each one that the last piece holds a part of decodes whole, the join in it
// where it falls.
bool TFragmentJoin::HoldsAppendedImages(const std::vector<TPiece>& pieces,
                                        const std::vector<TAppendedImage>& images) {
  TBuffData photo;
  if (!ReadPieces(pieces, photo)) return false;
  const int64_t join = TotalLength(pieces) - pieces.back().Length;
  for (const TAppendedImage& image : images) {
    const int64_t end = image.Start + image.Size;
    if (image.Start < 0 || image.Size < 4 || end > int64_t(photo.size()) ||
        photo[size_t(image.Start)] != JpegMarker::kPrefix ||
        photo[size_t(image.Start + 1)] != JpegMarker::kStartOfImage ||
        photo[size_t(end - 2)] != JpegMarker::kPrefix ||
        photo[size_t(end - 1)] != JpegMarker::kEndOfImage) {
      return false;
    }
    if (end <= join) continue;
    std::vector<int64_t> joins;
    if (image.Start < join) joins.push_back(join - image.Start);
    TotalDecoded += image.Size;
    if (!CheckDecoding(photo.data() + image.Start, size_t(image.Size), joins).Whole) return false;
  }
  return true;
}

// The first cluster boundary at or after `candidate` that no whole photo or piece put
// together holds.
int64_t TFragmentJoin::PastWhole(int64_t candidate) const {
  for (;;) {
    auto span = WholeSpans.upper_bound(candidate);
    if (span == WholeSpans.begin()) return candidate;
    --span;
    if (span->second <= candidate) return candidate;
    candidate = Grid.BoundaryAtOrAfter(span->second);
  }
}

// A piece of the photo itself, a later piece of another, or a photo's start carries
// nothing on.
bool TFragmentJoin::TryFarCandidate(TSearch& search, const std::vector<TPiece>& settled,
                                    int64_t candidate, TEntropyState state, int64_t& passedTo) {
  if (Claimed.count(candidate) > 0 || IsOwnPiece(settled, candidate)) return false;
  uint8_t signature[4];
  if (Buffer.CopyBytes(signature, 4, candidate) != 4 || IsAnyJpegStart(signature)) return false;
  return TryCandidate(search, settled, candidate, state, passedTo);
}

bool TFragmentJoin::IsOwnPiece(const std::vector<TPiece>& settled, int64_t candidate) {
  return std::any_of(settled.begin(), settled.end(), [&](const TPiece& piece) {
    return piece.Offset <= candidate && candidate < piece.Offset + piece.Length;
  });
}

// A candidate must carry the photo's data on through its first cluster before anything
// dearer is spent on it; then its data is followed to its end or its own break. `passedTo`:
// the candidates before it were tried as well, with this one.
bool TFragmentJoin::TryCandidate(TSearch& search, const std::vector<TPiece>& settled,
                                 int64_t candidate, TEntropyState state, int64_t& passedTo) {
  const int64_t room = Bound - TotalLength(settled);
  if (room <= 0) return false;
  const int64_t limit = candidate + room;
  TEntropyCheck run = Look(search, candidate, std::min(limit, candidate + Grid.ClusterBytes),
                           state);
  if (run.Verdict == TEntropyVerdict::Broken || !MayFollowFirstPieces(settled, candidate)) {
    return false;
  }
  // A run that ends within its first cluster is swept too: its fit rules out the last
  // cluster of every other photo without a whole decode.
  if (SweepsRuns(settled)) {
    if (run.Verdict == TEntropyVerdict::Unfinished) run = LookOnFrom(search, candidate, limit, state);
    if (run.Verdict == TEntropyVerdict::ReachedEnd && run.Restarts == 0) {
      passedTo = run.Position;
      return SweepRun(search, settled, candidate, run, state);
    }
    // A run too long for the photo, or one that breaks off where no further piece may
    // follow, holds none of its pieces: nor do the runs from the candidates after this one,
    // which end at the same break.
    if (run.Verdict == TEntropyVerdict::Unfinished) return false;
    if (run.Verdict == TEntropyVerdict::Broken && settled.size() + 1 >= search.MaxPieces()) {
      passedTo = run.Position;
      search.Deferred =
          search.Deferred || (search.DefersAtPiecesLimit() && CarriesOn(settled, candidate));
      return false;
    }
  }
  if (!CarriesOn(settled, candidate)) return false;
  if (run.Verdict == TEntropyVerdict::Unfinished) run = LookOnFrom(search, candidate, limit, state);
  if (run.Verdict == TEntropyVerdict::ReachedEnd && !ScansMayEnd(settled, candidate, run)) {
    passedTo = NextScanAt(run, candidate);  // the candidates up to there meet the same scan
    return false;
  }
  if (run.Verdict == TEntropyVerdict::ReachedEnd && run.Restarts == 0) {
    passedTo = run.Position;
    return JoinWithinRun(search, settled, candidate, run, state);
  }
  if (run.Verdict == TEntropyVerdict::ReachedEnd) {
    return DecodesWhole(search, With(settled, {candidate, run.Position - candidate})) ||
           JoinAtSeams(search, settled, candidate, run.Position, state);
  }
  if (run.Verdict == TEntropyVerdict::Broken && settled.size() + 1 < search.MaxPieces()) {
    return JoinFrom(search, settled, candidate, candidate, state, run);
  }
  search.Deferred =
      search.Deferred || (search.DefersAtPiecesLimit() && run.Verdict == TEntropyVerdict::Broken);
  return false;
}

// The candidates inside one run of data without restart markers that ends at an end marker,
// from `first` on. The piece that carries the photo to its end holds just the data that its
// rows need: from a candidate before it, the decode leaves about as much data over as lies
// between them; from one after it, the data runs out before the last row. The run is
// searched by leaping and halving on that, not cluster by cluster.
bool TFragmentJoin::JoinWithinRun(TSearch& search, const std::vector<TPiece>& settled,
                                  int64_t first, const TEntropyCheck& run, TEntropyState state) {
  const int64_t runEnd = run.Position;
  TRunProbes probes{first, first, runEnd, runEnd, 0, false, run, {}};
  for (int64_t probe = first; probe >= 0; probe = NextProbe(settled, probes)) {
    probes.Tried.insert(probe);
    if (DecodesWhole(search, With(settled, {probe, runEnd - probe}))) return true;
    const TDecodeVerdict verdict = search.LastDecode;
    if (JoinAtSeams(search, settled, probe, runEnd, state)) return true;
    if (search.Exhausted()) return false;
    if (probes.Sweeping) continue;
    if (verdict.Fit == TDataFit::TooShort) {
      probes.ShortFrom = probe;
    } else {
      probes.After = probe;
      probes.Leap = verdict.Fit == TDataFit::TooLong ? verdict.BytesLeftOver / 2 : 0;
    }
  }
  return false;
}

// The next candidate of the run worth a decode: halfway between the last that held too much
// and the first that held too little, or half the data left over on; one that no test
// passes is passed over for its neighbours. Another photo's data may take far more or far
// less data for the same rows than the photo's own, which can mislead this: once it leads
// nowhere, the run's candidates not yet tried are tried in their order. -1 when none is left.
int64_t TFragmentJoin::NextProbe(const std::vector<TPiece>& settled, TRunProbes& probes) {
  const int64_t low = probes.After + Grid.ClusterBytes;
  const int64_t high = std::min(probes.ShortFrom, probes.RunEnd);
  if (!probes.Sweeping && low < high) {
    const int64_t target = probes.ShortFrom < probes.RunEnd
                               ? probes.After + (probes.ShortFrom - probes.After) / 2
                               : probes.After + std::max(Grid.ClusterBytes, probes.Leap);
    const int64_t probe =
        NearestUntried(settled, probes, Grid.BoundaryAtOrBefore(std::min(target, high - 1)), low, high);
    if (probe >= 0) return probe;
  }
  probes.Sweeping = true;
  return NearestUntried(settled, probes, probes.First, probes.First, probes.RunEnd);
}

// The candidate in [low, high) nearest to `target` that was not tried yet and passes the
// first test; -1 when none does.
int64_t TFragmentJoin::NearestUntried(const std::vector<TPiece>& settled, TRunProbes& probes,
                                      int64_t target, int64_t low, int64_t high) {
  for (int64_t step = 0; target + step < high || target - step >= low; step += Grid.ClusterBytes) {
    for (const int64_t at : {target + step, target - step}) {
      if (at < low || at >= high || !probes.Tried.insert(at).second) continue;
      if (Claimed.count(at) == 0 && !IsOwnPiece(settled, at) && ScansMayEnd(settled, at, probes.Run) &&
          CarriesOn(settled, at)) {
        return at;
      }
    }
  }
  return -1;
}

// The candidate's data ran on to an end marker, yet the photo does not decode whole with it:
// another photo's data that the cheap look cannot tell may follow the piece, up to that
// photo's end. When the picture carries on across the join for kLeastPieceBeforeSeam at
// least, the boundaries where it then stops carrying itself on are tried as the piece's end.
// Only in the search on the whole card: a second decode of every such candidate would spend
// the near search's budget before it reached the right one.
bool TFragmentJoin::JoinAtSeams(TSearch& search, const std::vector<TPiece>& settled,
                                int64_t candidate, int64_t runEnd, TEntropyState state) {
  if (!MayJoinAtSeams(search, settled)) return false;
  const std::vector<TPiece> pieces = With(settled, {candidate, runEnd - candidate});
  const int64_t size = TotalLength(pieces);
  TBuffData photo;
  if (size > search.DecodeLeft || !ReadPieces(pieces, photo)) return false;
  search.DecodeLeft -= size;
  TotalDecoded += size;
  const int64_t join = TotalLength(settled);
  std::vector<int64_t> boundaries{join};
  for (int64_t at = candidate + Grid.ClusterBytes; at < runEnd; at += Grid.ClusterBytes) {
    boundaries.push_back(join + at - candidate);
  }
  const TBreakLook look = LocateBreak(photo.data(), photo.size(), boundaries, kSeamsTried + 1);
  ChargeBlocks(search, look.Verdict.BlocksWorked);
  if (look.Seams.empty() || look.Seams.front() < join + kLeastPieceBeforeSeam) return false;
  for (const int64_t seam : look.Seams) {
    if (JoinFrom(search, settled, candidate, candidate, state, BrokenAt(candidate + seam - join))) {
      return true;
    }
    if (search.Exhausted()) return false;
  }
  return false;
}

bool TFragmentJoin::MayJoinAtSeams(const TSearch& search, const std::vector<TPiece>& settled) const {
  return search.Far && settled.size() + 1 < search.MaxPieces() && !search.Exhausted() &&
         ScanBlocksLeft > 0;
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

// What the first tests need of the photo's bytes up to the break, read once per break.
void TFragmentJoin::LearnFirstPieces(const std::vector<TPiece>& settled) {
  if (settled == ContinuationOf) return;
  if (Continuation || FirstPiecesFault || FirstPiecesWhole) {
    KeepContinuation(ContinuationOf, {std::move(Continuation), FirstPiecesFault, FirstPiecesWhole});
  }
  ContinuationOf = settled;
  Continuation.reset();
  FirstPiecesFault = false;
  FirstPiecesWhole = false;
  Scans.reset();
  ScanContinuation.reset();
  if (TakeKeptContinuation(settled)) return;
  if (CarryOnKeptContinuation(settled)) return;
  TBuffData firstPiece;
  if (!ReadPieces(settled, firstPiece)) return;
  const size_t before = firstPiece.size() - size_t(settled.back().Length);
  std::vector<size_t> cuts = BreaksInLastPiece(settled);
  for (size_t& cut : cuts) cut += before;
  AdoptContinuations(settled, cuts, THuffmanContinuation::FromFirstPieceCutAt(firstPiece.data(), cuts));
  if (Continuation || FirstPiecesFault || FirstPiecesWhole) return;
  Scans = TProgressiveScans::FromFirstPiece(firstPiece.data(), firstPiece.size());
  if (Scans) {
    ScanContinuation = TProgressiveContinuation::FromFirstPiece(
        firstPiece.data(), firstPiece.size(), &FirstPiecesFault);
  }
}

// A further piece's continuation is carried on from the one of the pieces before it, kept
// while the search went on from there, through that piece's bytes alone.
bool TFragmentJoin::CarryOnKeptContinuation(const std::vector<TPiece>& settled) {
  if (settled.size() < 2) return false;
  const std::vector<TPiece> before(settled.begin(), settled.end() - 1);
  const auto kept = FindKept(before);
  if (kept == KeptContinuations.end() || !kept->second.Continuation) return false;
  TBuffData piece;
  if (!ReadPieces({settled.back()}, piece)) return false;
  const std::vector<size_t> cuts = BreaksInLastPiece(settled);
  AdoptContinuations(settled, cuts, kept->second.Continuation->CarriedOnAt(piece.data(), cuts));
  return true;
}

// The last piece's length and the cluster boundaries before its end that JoinFrom tries next
// as the break, rising.
std::vector<size_t> TFragmentJoin::BreaksInLastPiece(const std::vector<TPiece>& settled) const {
  const int64_t lastLength = settled.back().Length;
  std::vector<size_t> cuts;
  for (int earlier = kBreaksTried - 1; earlier > 0; --earlier) {
    if (lastLength > earlier * Grid.ClusterBytes) cuts.push_back(size_t(lastLength - earlier * Grid.ClusterBytes));
  }
  cuts.push_back(size_t(lastLength));
  return cuts;
}

// The continuation at the last cut is the one of `settled`; those at the cuts before it are
// kept for the earlier breaks.
void TFragmentJoin::AdoptContinuations(const std::vector<TPiece>& settled,
                                       const std::vector<size_t>& cuts,
                                       std::vector<THuffmanContinuation::TMadeAtBreak> made) {
  Continuation = std::move(made.back().Continuation);
  FirstPiecesFault = made.back().FaultsBeforeBreak;
  FirstPiecesWhole = made.back().WholeBeforeBreak;
  for (size_t cut = 0; cut + 1 < cuts.size(); ++cut) {
    if (!made[cut].Continuation && !made[cut].FaultsBeforeBreak && !made[cut].WholeBeforeBreak) continue;
    std::vector<TPiece> pieces = settled;
    pieces.back().Length -= int64_t(cuts.back() - cuts[cut]);
    if (FindKept(pieces) == KeptContinuations.end()) KeepContinuation(std::move(pieces), std::move(made[cut]));
  }
}

// Whether the candidate may follow the photo's own data in `settled`, the pieces before a
// break: none may where a baseline photo's decoding meets a fault before the break, as it
// never decodes whole; where it holds every block already, only its end marker may.
bool TFragmentJoin::MayFollowFirstPieces(const std::vector<TPiece>& settled, int64_t candidate) {
  LearnFirstPieces(settled);
  if (FirstPiecesFault) return false;
  if (!FirstPiecesWhole) return true;
  uint8_t bytes[16];
  const uint32_t copied = Buffer.CopyBytes(bytes, sizeof bytes, candidate);
  uint32_t at = 0;
  while (at + 2 < copied && bytes[at] == JpegMarker::kPrefix && bytes[at + 1] == JpegMarker::kPrefix) {
    ++at;  // fill bytes before the marker
  }
  return at + 1 < copied && bytes[at] == JpegMarker::kPrefix && bytes[at + 1] == JpegMarker::kEndOfImage;
}

void TFragmentJoin::KeepContinuation(std::vector<TPiece> pieces,
                                     THuffmanContinuation::TMadeAtBreak made) {
  if (made.Continuation) made.Continuation->ForgetRuns();
  KeptContinuations.emplace_front(std::move(pieces), std::move(made));
  if (KeptContinuations.size() > kKeptContinuations) KeptContinuations.pop_back();
}

TFragmentJoin::TKeptContinuations::iterator TFragmentJoin::FindKept(const std::vector<TPiece>& pieces) {
  return std::find_if(KeptContinuations.begin(), KeptContinuations.end(),
                      [&](const auto& entry) { return entry.first == pieces; });
}

bool TFragmentJoin::TakeKeptContinuation(const std::vector<TPiece>& settled) {
  const auto kept = FindKept(settled);
  if (kept == KeptContinuations.end()) return false;
  Continuation = std::move(kept->second.Continuation);
  FirstPiecesFault = kept->second.FaultsBeforeBreak;
  FirstPiecesWhole = kept->second.WholeBeforeBreak;
  KeptContinuations.erase(kept);
  return true;
}

// A progressive photo's rest, from `candidate` to the run's end marker, holds the scans that
// follow the one its first piece broke off in: the first of them must fit where the first
// piece's scans left the bands, and there must be one when a band is left to refine.
bool TFragmentJoin::ScansMayEnd(const std::vector<TPiece>& settled, int64_t candidate,
                                const TEntropyCheck& run) {
  LearnFirstPieces(settled);
  if (!Scans) return true;
  const int64_t next = NextScanAt(run, candidate);
  if (next == run.Position) return !Scans->MoreFollow();
  uint8_t header[4 + 2 * 4 + 3];
  const uint32_t copied = Buffer.CopyBytes(header, sizeof header, next);
  return Scans->MayComeNext(header, copied);
}

// Where the first scan header of the run at or after `candidate` begins; the run's end when
// none does.
int64_t TFragmentJoin::NextScanAt(const TEntropyCheck& run, int64_t candidate) {
  const auto next = std::lower_bound(run.ScansAt.begin(), run.ScansAt.end(), candidate);
  return next == run.ScansAt.end() ? run.Position : *next;
}

// Whether the candidates of a run are searched by their fits (SweepRun): the photo's own
// decoding can be carried on (a baseline photo), or that of the scan a progressive photo
// broke off in.
bool TFragmentJoin::SweepsRuns(const std::vector<TPiece>& settled) {
  LearnFirstPieces(settled);
  return Continuation != nullptr || ScanContinuation != nullptr;
}

// The first test a candidate must pass before any whole decode is spent on it: the photo's
// own decoding, and its picture, carried on into the candidate (HuffmanContinuation), or the
// scan a progressive photo broke off in (ProgressiveContinuation).
bool TFragmentJoin::CarriesOn(const std::vector<TPiece>& settled, int64_t candidate) {
  LearnFirstPieces(settled);
  if (!Continuation && !ScanContinuation) return true;
  // The candidate's run of data lies on from its first cluster until its own break, which
  // only that cluster is sure to come before. Only what the window holds is fetched: moving
  // the window for a filter would read the card again.
  const TWindowView held = Buffer.View(candidate);
  const THuffmanContinuation::TFetch fetch = [&](uint8_t* into, size_t from, size_t count) {
    const int64_t given = std::clamp<int64_t>(held.Available - int64_t(from), 0, int64_t(count));
    if (given > 0) std::memcpy(into, held.Data + from, size_t(given));
    return size_t(given);
  };
  if (Continuation) {
    return Continuation->Carries(fetch, kPreTestBytes, static_cast<size_t>(Grid.ClusterBytes));
  }
  // A progressive photo's broken scan carried on through the candidate's first cluster: past
  // it, a fault may lie in the data of a further piece's neighbour and tells nothing.
  return !ScanContinuation->FitOfRun(fetch, candidate, candidate + Grid.ClusterBytes).Faulty;
}

// How the run from `candidate` to `runEnd`, an end marker's end, fits the rest of the photo
// that broke off after `settled`: the photo's own decoding carried on through it. The work
// is charged as the bytes that it went through.
THuffmanContinuation::TRunFit TFragmentJoin::FitOfRun(TSearch& search, int64_t candidate,
                                                      int64_t runEnd) {
  const THuffmanContinuation::TFetch fetch = [&](uint8_t* into, size_t from, size_t count) {
    return size_t{Buffer.CopyBytes(into, static_cast<uint32_t>(count), candidate + int64_t(from))};
  };
  if (!Continuation) {
    // The broken scan's rest ends at the first marker after its data, which the fit finds.
    // It decodes no picture: its work is a look's, not a decode's.
    const THuffmanContinuation::TRunFit fit = ScanContinuation->FitOfRun(fetch, candidate, runEnd);
    search.LookLeft -= fit.BytesDecoded;
    return fit;
  }
  const THuffmanContinuation::TRunFit fit =
      Continuation->FitOfRun(fetch, candidate, runEnd, &RunNotesFor(ContinuationOf.front().Offset));
  search.DecodeLeft -= fit.BytesDecoded;
  return fit;
}

// The decodings of runs kept for the continuations of the photo at `offset`, all of its
// tables and layout: those of another photo's are let go.
THuffmanContinuation::TRunNotes& TFragmentJoin::RunNotesFor(int64_t offset) {
  if (!RunNotes || RunNotesOf != offset) {
    RunNotes.reset();
    RunNotes = std::make_unique<THuffmanContinuation::TRunNotes>(kRunNotesBytes);
    RunNotesOf = offset;
  }
  return *RunNotes;
}

// Every candidate of a run of data without restart markers that ends at an end marker, in
// their order. Most candidates inside another photo's data decode on with the photo's tables,
// yet leave data over or run out before the last row: their fits, which the run's candidates
// share the decoding of, rule them out before any dearer test. One that fits is tested and
// decoded whole; in the search for a photo in more pieces, one that carries the photo on may
// also be a piece that other data follows (JoinAtSeams). For a progressive photo, only the
// scan it broke off in is carried on: a piece that other data follows within that scan
// carries it on up to the other data, so one whose fit fails sooner than a seam may lie
// (kLeastPieceBeforeSeam) is no such piece either.
bool TFragmentJoin::SweepRun(TSearch& search, const std::vector<TPiece>& settled, int64_t first,
                             const TEntropyCheck& run, TEntropyState state) {
  const int64_t runEnd = run.Position;
  const bool seamsTried = MayJoinAtSeams(search, settled);
  for (int64_t at = first; at < runEnd; at += Grid.ClusterBytes) {
    Pump.LetPendingMessagesRun();
    if (Claimed.count(at) > 0 || IsOwnPiece(settled, at) || PastWhole(at) != at) continue;
    const THuffmanContinuation::TRunFit fit = FitOfRun(search, at, runEnd);
    const bool mayEnd = (fit.Fit == TDataFit::Fits || (fit.Fit == TDataFit::Unknown && !fit.Faulty)) &&
                        ScansMayEnd(settled, at, run);
    const bool mayHaveSeam =
        seamsTried && (Continuation || mayEnd || fit.BytesDecoded >= kLeastPieceBeforeSeam);
    if ((mayEnd || mayHaveSeam) && CarriesOn(settled, at)) {
      if (mayEnd && DecodesWhole(search, With(settled, {at, runEnd - at}))) return true;
      if (mayHaveSeam && JoinAtSeams(search, settled, at, runEnd, state)) return true;
    }
    if (search.Exhausted()) return false;
  }
  return false;
}

// Whether the search may decode `size` bytes more; they are charged when it may.
bool TFragmentJoin::ChargeDecode(TSearch& search, int64_t size) {
  search.LastDecode = {};
  if (size > search.DecodeLeft || search.BlocksLeft <= 0 || ScanBlocksLeft <= 0) {
    search.DecodeLeft = 0;
    return false;
  }
  search.DecodeLeft -= size;
  TotalDecoded += size;
  return true;
}

// DecodesWhole for a photo of its own from `start` to `end`, which the search met ahead of
// the scan: the workers may have decoded it already, as they decode every such photo, and
// the same decode tells the same. Its look is left for the scan to take when it comes there.
bool TFragmentJoin::DecodesWholeAsMet(TSearch& search, int64_t start, int64_t end) {
  const std::optional<TBreakLook> ahead = Ahead ? Ahead->Peek(start, end - start) : std::nullopt;
  if (!ahead) return DecodesWhole(search, {{start, end - start}});
  if (!ChargeDecode(search, end - start)) return false;
  search.LastDecode = ahead->Verdict;
  ChargeBlocks(search, ahead->Verdict.BlocksWorked);
  if (!ahead->Verdict.Whole) return false;
  search.Found = {{start, end - start}};
  return true;
}

bool TFragmentJoin::DecodesWhole(TSearch& search, const std::vector<TPiece>& pieces) {
  if (!ChargeDecode(search, TotalLength(pieces))) return false;
  TBuffData photo;
  if (!ReadPieces(pieces, photo)) return false;
  std::vector<int64_t> joins;
  int64_t at = 0;
  for (size_t piece = 0; piece + 1 < pieces.size(); ++piece) joins.push_back(at += pieces[piece].Length);
  const TDecodeVerdict verdict = CheckDecoding(photo.data(), photo.size(), joins);
  search.LastDecode = verdict;
  ChargeBlocks(search, verdict.BlocksWorked);
  if (!verdict.Whole) return false;
  search.Found = pieces;
  return true;
}

// The photo's bytes, its pieces one after the other, each copied once straight from the
// window; false when the card holds fewer.
bool TFragmentJoin::ReadPieces(const std::vector<TPiece>& pieces, TBuffData& photo) {
  photo.resize(static_cast<size_t>(TotalLength(pieces)));
  int64_t copied = 0;
  for (const TPiece& piece : pieces) {
    const uint32_t length = static_cast<uint32_t>(piece.Length);
    if (Buffer.CopyBytes(photo.data() + copied, length, piece.Offset) != length) return false;
    copied += piece.Length;
  }
  return true;
}

// The search for another photo's next piece decoded the photo from `offset` to `end` whole
// (WholePhotoEnd): the same decode would tell the same.
bool TFragmentJoin::KnownWhole(int64_t offset, int64_t end) const {
  const auto known = WholePhotos.find(offset);
  return known != WholePhotos.end() && known->second == end;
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
    const int64_t photoEnd = layout.PhotoEnd(pair);
    const TVolumeLayout grid = Grid;
    Grid = GridFor(start);
    const TEntropyCheck check = layout.ScanDataStart >= 0 ? Look(search, layout.ScanDataStart,
                                                                 photoEnd, TEntropyState{}, true)
                                                          : TEntropyCheck{};
    Grid = grid;
    const bool sound = layout.ScanDataStart >= 0 && check.Verdict == TEntropyVerdict::ReachedEnd;
    // The photo's decode leaves nothing in the search but its cost: its verdict, made here or
    // ahead by the workers, is not the one the search's next decode is read by.
    const std::vector<TPiece> found = search.Found;
    const TDecodeVerdict lastDecode = search.LastDecode;
    // Restart markers that vouch for its data make it whole as the scan keeps it, undecoded.
    if (sound &&
        (VouchedFor(check, start, layout.ScanDataStart) ||
         DecodesWholeAsMet(search, start, photoEnd))) {
      end = photoEnd;
    }
    search.Found = found;
    search.LastDecode = lastDecode;
  }
  WholePhotos[start] = end;
  return end;
}
