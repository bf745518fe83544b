#pragma once
// Puts together a photo that the card holds in two or three pieces. A camera writes a new
// photo into the first free clusters it finds, so once earlier photos were deleted, later
// ones land in the holes; deleting those in turn clears the file system's record of where
// the pieces were. Only the content tells: the cheap look (EntropyCheck) names where the
// photo's data stops being its own, or, where it cannot vouch for the data, a decode names
// where the picture stops carrying itself on (SeamCheck); the clusters that follow the
// break are tried as the next piece, and a reassembly is taken only when the whole photo
// then decodes without a fault and ends at its end-of-image marker.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "rawdisk/VolumeAccess.h"
#include "scanner/EntropyCheck.h"
#include "scanner/HuffmanContinuation.h"
#include "scanner/JpegRules.h"
#include "scanner/ProgressiveContinuation.h"
#include "scanner/ProgressiveScans.h"
#include "scanner/RecoveredFiles.h"
#include "scanner/ScanHost.h"
#include "scanner/VolumeLayout.h"

class TBreakLookAhead;
class TDiskBuffer;
struct TBreakLook;

enum class TPhotoShape {
  Whole,   // the walk's find is the photo, or nothing says otherwise
  Joined,  // put together from Pieces
  Broken,  // its data breaks off and no piece that carries it on was found
};

struct TJoinResult {
  TPhotoShape Shape = TPhotoShape::Whole;
  std::vector<TPiece> Pieces;  // Joined: the photo's pieces in order
  // Whole: its decode met a fault, though nothing showed where its data stops being its
  // own. It is kept as it lies, yet its clusters may hold another photo's piece.
  bool Faulty = false;
};

class TFragmentJoin {
 public:
  // The next piece of a camera-written photo lies after the break, usually within a few
  // megabytes.
  static constexpr int64_t kSearchSpan = int64_t{8} << 20;
  static constexpr size_t kMaxPieces = 3;
  // Once the whole card was read, a photo still broken is searched for in one more piece,
  // and a piece that ran on into another photo's data is cut where its picture shows it.
  static constexpr size_t kMaxPiecesFar = 4;
  // Cluster boundaries before a fault that are tried as the break: a fault in foreign data
  // shows within a few hundred bytes of its start, rarely later.
  static constexpr int kBreaksTried = 3;
  // Bytes decoded per find at most, so that a card of unrelated data cannot make the scan
  // crawl: a few reassemblies of the largest photos.
  static constexpr int64_t kDecodeBudget = int64_t{256} << 20;
  // Bytes of candidate pieces looked at per find at most: the cheap look runs at memory
  // speed, so this is a fraction of a second.
  static constexpr int64_t kLookBudget = int64_t{1} << 30;
  // Photos whose data the cheap look cannot vouch for (no restart markers to follow) are
  // decoded whole, every one of them, and searched on from where their picture stops being
  // theirs: what a scan finds depends on the card's bytes alone, never on how fast they are
  // read. The decode runs while the disk buffer reads the next window ahead.
  // Bytes decoded at most when searching on from a break that only the picture shows: the
  // next pieces of a photo of a few megabytes, tried a few times over, so that a card full
  // of damaged photos cannot make each of them spend the whole search budget.
  static constexpr int64_t kUnvouchedSearch = int64_t{64} << 20;
  // Boundaries where the picture stops carrying itself on that are tried as breaks, first
  // first: the first is nearly always the break, the next ones cover a seam that a hard
  // edge of the picture's own made look like one.
  static constexpr size_t kSeamsTried = 3;
  // A piece that ran on to another photo's end marker is cut where its picture stops
  // carrying itself on only when that lies this far after the join at least: over fewer
  // bytes, a few bands of blocks, the picture shows too little to tell a foreign piece.
  static constexpr int64_t kLeastPieceBeforeSeam = int64_t{64} << 10;
  // What the decodes cost, in blocks as the decoder's own bound counts them
  // (picture/DecodeWork.h): a header can claim gigapixels in a few bytes, so bytes do not
  // tell. Per find, a few dozen decodes of a 12-megapixel photo; per scan, at least
  // kLeastScanBlocks and kScanBlocksPerByte blocks for each byte of the volume, so that the
  // scan's decoding grows with the card and no further, whatever the card holds.
  static constexpr int64_t kDecodeBlocks = int64_t{32} << 20;
  static constexpr int64_t kLeastScanBlocks = int64_t{256} << 20;
  static constexpr int64_t kScanBlocksPerByte = 2;
  // Bytes of a candidate that the first test decodes at most: the bands of blocks either
  // side of the join that the picture is judged on, for photos of tens of megapixels.
  static constexpr uint32_t kPreTestBytes = 256 << 10;

  // `bound`: the longest photo, as the end-marker walk's bound.
  // `pump` runs once per candidate piece, so that a long search keeps the window alive.
  TFragmentJoin(TDiskBuffer& buffer, const TVolumeLayout& layout, int64_t bound,
                TMessagePump& pump);

  // The photo whose SOI is at `offset`, whose entropy-coded data begins at `scanData` and
  // which the end-marker walk ended at `end` (one past its EOI).
  TJoinResult Examine(int64_t offset, int64_t scanData, int64_t end);

  // The same, once the whole card was read, for a photo that Examine found broken: its next
  // pieces are searched on the whole card, forward from the break to the card's end, then
  // from the data area's start on, on the volume's cluster grid only (the sector grid would
  // make a whole card's search crawl). Clusters of whole photos and of pieces already put
  // together (NoteWhole, Claimed) are passed over; those of other broken finds are not:
  // an old photo's tail may have been taken over by this one's next piece.
  // `maxPieces`: the most pieces the photo is put together from, kMaxPiecesFar at most; with
  // fewer, the search ends at a candidate that carries the photo on into data that breaks
  // off, as it leaves the photo to a search allowed more pieces.
  TJoinResult ExamineFar(int64_t offset, int64_t scanData, int64_t end,
                         size_t maxPieces = kMaxPiecesFar);
  // The same for a photo known to stop being its own at `breakAt`, a cluster boundary.
  TJoinResult ExamineFarFromBreak(int64_t offset, int64_t scanData, int64_t breakAt,
                                  size_t maxPieces = kMaxPiecesFar);
  // The rest of a multi-picture photo put together from `pieces` (or lying as one piece),
  // whose primary image ends in the last one: the images its index lists after it
  // (`images`) begin there and run on past the end of that piece's run of clusters into a
  // piece of their own. That piece begins at a cluster boundary anywhere on the card outside
  // whole photos and pieces put together, holds the images' bytes left after the break, and
  // ends with an end marker where their listed sizes say; every image it holds a part of then
  // decodes whole, across the join. Returns the photo's pieces with it, the last one run on
  // to the break; none when no such piece lies on the card. `passing` is told each cluster
  // boundary the search comes to, and the card's end, as the search may read the whole card.
  using TPassing = std::function<void(int64_t at, int64_t end)>;
  std::vector<TPiece> JoinAppendedRest(const std::vector<TPiece>& pieces,
                                       const std::vector<TAppendedImage>& images,
                                       const TPassing& passing = {});
  // Breaks tried in the last piece's run, and joins decoded, per photo at most.
  static constexpr size_t kMostRestBreaks = 64;
  static constexpr int kMostRestDecodes = 64;
  // Whether ExamineFar searches for the photo at `offset`: it begins on the volume's grid.
  bool SearchesFarFor(int64_t offset) const;
  // The photo in [start, end) is whole as it lies: its clusters carry no other photo on.
  void NoteWhole(int64_t start, int64_t end);
  // Whether bytes [from, to) lie inside one such whole photo or piece.
  bool WithinWhole(int64_t from, int64_t to) const;

  // Decodes photos ahead of the scan on `ahead`'s workers from now on.
  void DecodeAheadOn(TBreakLookAhead& ahead) { Ahead = &ahead; }
  // Offers the photo laid out as for Examine to be decoded ahead, when Examine would decode
  // it whole (nothing in its data vouches for it) and it is baseline: a progressive photo's
  // decode holds all its coefficients, too much memory to spend on several at once.
  void OfferAhead(int64_t offset, int64_t scanData, int64_t end);

  // The first cluster boundary in (from, to) where a later piece of a photo put together
  // begins; -1 when there is none.
  int64_t FirstClaimedWithin(int64_t from, int64_t to) const;

  // Bytes decoded since the scan began, for the benchmarks.
  int64_t BytesDecoded() const { return TotalDecoded; }
  // Blocks the decodes went through since the scan began.
  int64_t BlocksDecoded() const { return TotalBlocks; }

 private:
  struct TSearch;
  TSearch FarSearch(int64_t offset, size_t maxPieces);
  // The photo's bytes up to the piece that starts at `pieceStart` are `settled`; that piece's
  // data, looked at from `dataFrom` with `entry`, broke as `broken` says.
  bool JoinFrom(TSearch& search, const std::vector<TPiece>& settled, int64_t pieceStart,
                int64_t dataFrom, TEntropyState entry, const TEntropyCheck& broken);
  bool TryNextPieces(TSearch& search, const std::vector<TPiece>& settled, int64_t breakAt,
                     TEntropyState state);
  bool TryFarPieces(TSearch& search, const std::vector<TPiece>& settled, int64_t breakAt,
                    TEntropyState state);
  bool TryFarCandidate(TSearch& search, const std::vector<TPiece>& settled, int64_t candidate,
                       TEntropyState state, int64_t& passedTo);
  static bool IsOwnPiece(const std::vector<TPiece>& settled, int64_t candidate);
  int64_t PastWhole(int64_t candidate) const;
  bool TryCandidate(TSearch& search, const std::vector<TPiece>& settled, int64_t candidate,
                    TEntropyState state, int64_t& passedTo);
  // The candidates of one run of data tried so far, and what their decodes told.
  struct TRunProbes {
    int64_t First = 0;
    int64_t After = 0;      // the last that held too much data, or could not tell
    int64_t ShortFrom = 0;  // the first that held too little; RunEnd while none did
    int64_t RunEnd = 0;
    int64_t Leap = 0;       // how far after After the piece likely begins
    bool Sweeping = false;  // the rest are tried in their order
    TEntropyCheck Run;
    std::set<int64_t> Tried;
  };
  bool JoinWithinRun(TSearch& search, const std::vector<TPiece>& settled, int64_t first,
                     const TEntropyCheck& run, TEntropyState state);
  int64_t NextProbe(const std::vector<TPiece>& settled, TRunProbes& probes);
  int64_t NearestUntried(const std::vector<TPiece>& settled, TRunProbes& probes, int64_t target,
                         int64_t low, int64_t high);
  bool CarriesOn(const std::vector<TPiece>& settled, int64_t candidate);
  void LearnFirstPieces(const std::vector<TPiece>& settled);
  bool MayFollowFirstPieces(const std::vector<TPiece>& settled, int64_t candidate);
  bool ScansMayEnd(const std::vector<TPiece>& settled, int64_t candidate, const TEntropyCheck& run);
  static int64_t NextScanAt(const TEntropyCheck& run, int64_t candidate);
  bool SweepsRuns(const std::vector<TPiece>& settled);
  THuffmanContinuation::TRunFit FitOfRun(TSearch& search, int64_t candidate, int64_t runEnd);
  bool SweepRun(TSearch& search, const std::vector<TPiece>& settled, int64_t first,
                const TEntropyCheck& run, TEntropyState state);
  bool MayJoinAtSeams(const TSearch& search, const std::vector<TPiece>& settled) const;
  bool ChargeDecode(TSearch& search, int64_t size);
  bool DecodesWhole(TSearch& search, const std::vector<TPiece>& pieces);
  bool DecodesWholeAsMet(TSearch& search, int64_t start, int64_t end);
  bool JoinAtSeams(TSearch& search, const std::vector<TPiece>& settled, int64_t candidate,
                   int64_t runEnd, TEntropyState state);
  bool ReadPieces(const std::vector<TPiece>& pieces, TBuffData& photo);
  int64_t WholePhotoEnd(TSearch& search, int64_t start);
  bool KnownWhole(int64_t offset, int64_t end) const;
  // `endsAtLimit`: an end marker was found right before `limit`.
  TEntropyCheck Look(TSearch& search, int64_t from, int64_t limit, TEntropyState state,
                     bool endsAtLimit = false);
  TEntropyCheck LookOnFrom(TSearch& search, int64_t from, int64_t limit, TEntropyState state);
  TVolumeLayout GridFor(int64_t offset) const;
  TJoinResult ExamineBroken(TSearch& search, int64_t offset, int64_t scanData, int64_t end,
                            const TEntropyCheck& check);
  std::optional<TBreakLook> SequentialBreakLook(TSearch& search, int64_t offset, int64_t scanData,
                                                int64_t end);
  bool JoinFromBreaksBefore(TSearch& search, const TBreakLook& look, int64_t offset,
                            int64_t scanData, int64_t end, int64_t lookBreak);
  TJoinResult ExamineUnvouched(TSearch& search, int64_t offset, int64_t scanData, int64_t end);
  TJoinResult SearchFromBreaks(TSearch& search, const TBreakLook& look, int64_t offset,
                               int64_t scanData, int64_t end);
  TJoinResult ExamineWith(TSearch& search, int64_t offset, int64_t scanData, int64_t end);
  TJoinResult ExamineShape(TSearch& search, int64_t offset, int64_t scanData, int64_t end);
  TJoinResult Joined(const TSearch& search);
  void ChargeBlocks(TSearch& search, int64_t blocks);
  std::vector<int64_t> BoundariesIn(int64_t offset, int64_t scanData, int64_t end) const;
  std::optional<TBreakLook> BreakLookOf(int64_t offset, int64_t scanData, int64_t end);
  std::optional<TBreakLook> MadeBreakLook(int64_t offset, int64_t scanData, int64_t end);
  static bool ScansFaultBeforeEnd(const TBuffData& photo);
  bool VouchedFor(const TEntropyCheck& check, int64_t offset, int64_t scanData);
  // RestartsInWholeData of the header of the photo at `offset`.
  int64_t RestartsExpected(int64_t offset, int64_t scanData);
  std::vector<std::pair<int64_t, int64_t>> RestBreaks(const std::vector<TPiece>& pieces,
                                                      int64_t size) const;
  bool OverlapsWhole(int64_t from, int64_t to) const;
  bool EndsWithEndMarker(int64_t at, int64_t length);
  bool HoldsAppendedImages(const std::vector<TPiece>& pieces,
                           const std::vector<TAppendedImage>& images);
  std::vector<int64_t> BreaksFound(const TBreakLook& look, int64_t offset, int64_t scanData,
                                   int64_t end) const;

  TDiskBuffer& Buffer;
  TMessagePump& Pump;
  const TVolumeLayout Layout;
  const int64_t Bound;
  TVolumeLayout Grid;  // the grid of the photo being examined
  // Where the later pieces of photos already put together begin: never another's.
  std::set<int64_t> Claimed;
  // Spans no next piece lies in, by their start: whole photos and pieces put together.
  std::map<int64_t, int64_t> WholeSpans;
  // Photos met while searching, by their first byte: where each ends when it is whole as
  // it lies (its clusters are its own, never another's piece), else -1.
  std::map<int64_t, int64_t> WholePhotos;
  // The looks at photos that may not be whole, by their first byte and their end.
  std::map<std::pair<int64_t, int64_t>, TBreakLook> BreakLooks;
  int64_t TotalDecoded = 0;
  int64_t ScanBlocksLeft;
  int64_t TotalBlocks = 0;
  TBreakLookAhead* Ahead = nullptr;
  // The photo's decoding carried up to its last break tried, for the pieces it was made of.
  std::vector<TPiece> ContinuationOf;
  std::unique_ptr<THuffmanContinuation> Continuation;
  // The photo's own data meets a fault before the break (a baseline photo's, or a progressive
  // photo's scans).
  bool FirstPiecesFault = false;
  // The photo's own baseline data holds every block before the break.
  bool FirstPiecesWhole = false;
  std::optional<TProgressiveScans> Scans;  // of a progressive photo
  // The scan of a progressive photo that the break falls in, carried on into a candidate.
  std::unique_ptr<TProgressiveContinuation> ScanContinuation;
  // Baseline decodings carried up to other breaks, the last used first: those the search went
  // on from to try further pieces, and the earlier breaks it tries next, made ahead.
  static constexpr size_t kKeptContinuations = 8;
  using TKeptContinuations =
      std::deque<std::pair<std::vector<TPiece>, THuffmanContinuation::TMadeAtBreak>>;
  TKeptContinuations KeptContinuations;
  TKeptContinuations::iterator FindKept(const std::vector<TPiece>& pieces);
  void KeepContinuation(std::vector<TPiece> pieces, THuffmanContinuation::TMadeAtBreak made);
  bool TakeKeptContinuation(const std::vector<TPiece>& settled);
  bool CarryOnKeptContinuation(const std::vector<TPiece>& settled);
  // The decodings of runs kept for the photo being searched, its continuations at every break
  // tried sharing them.
  static constexpr int64_t kRunNotesBytes = int64_t{4} << 20;
  std::unique_ptr<THuffmanContinuation::TRunNotes> RunNotes;
  int64_t RunNotesOf = -1;
  THuffmanContinuation::TRunNotes& RunNotesFor(int64_t offset);
  std::vector<size_t> BreaksInLastPiece(const std::vector<TPiece>& settled) const;
  void AdoptContinuations(const std::vector<TPiece>& settled, const std::vector<size_t>& cuts,
                          std::vector<THuffmanContinuation::TMadeAtBreak> made);
};
