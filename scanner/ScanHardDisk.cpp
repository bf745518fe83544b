#include "scanner/ScanHardDisk.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "rawdisk/CopyKeepingVolume.h"
#include "rawdisk/OpenVolume.h"
#include "scanner/DecodeCheck.h"
#include "scanner/HeapTuning.h"
#include "scanner/JpegRules.h"
#include "scanner/StoredPhoto.h"
#include "scanner/TempFolder.h"
#include "scanner/VolumeLayout.h"

namespace {

constexpr uint32_t kStepsPerProgress = 1000;
// Steps of the bar for each search that may read the whole card once it was read.
constexpr int64_t kStepsPerShare = 1000;
// Bytes that reading a marker looks at past the marker's first byte, at most.
constexpr int64_t kMarkerLookBytes = 8;
// Sector indexes of a raw read are 32 bits wide.
constexpr int64_t kMaxSectors = int64_t{1} << 32;
// Room left on the temporary folder's disk beside the card's copy and the finds.
constexpr int64_t kRoomBesideCopy = int64_t{256} << 20;

// A name for the card's copy that no other scan of this program uses at the same time;
// other programs keep out of the folder (LockTempFolder).
std::string CardCopyName() {
  static std::atomic<unsigned> scans{0};
  return "CARDCOPY-" + std::to_string(scans++) + ".tmp";
}

std::unique_ptr<TVolumeAccess> VolumeFor(const std::string& driveRoot, TScanSettings& settings) {
  if (settings.Volume) return std::move(settings.Volume);
  return OpenVolumeAccess(driveRoot, TVolumeOptions{settings.ImageSectorSize});
}

}  // namespace

TScanHardDisk::TScanHardDisk(const std::string& driveRoot, TProgressBar& progressBar,
                             TFoundFilesList& foundList, TMessagePump& pump, TScanSettings settings)
    : ProgressBar(progressBar), FoundList(foundList), Pump(pump) {
  Pump.LetPendingMessagesRun();
  std::unique_ptr<TVolumeAccess> volume = VolumeFor(driveRoot, settings);
  ChooseTempFolderFor(driveRoot, settings);
  TempFolderLock = LockTempFolder(TempFolder);
  const bool reassemble = settings.ReassemblePieces && CanCheckDecoding() && volume;
  // The search for pieces keeps small blocks between photo-sized ones; the walk alone
  // allocates a find's bytes again and again, where mapping each would cost.
  if (reassemble) MapLargeBlocksApart();
  if (reassemble && KeepsCopyOfCard(driveRoot, settings, *volume)) {
    auto copy = std::make_unique<TCopyKeepingVolume>(std::move(volume), TempFolder + CardCopyName());
    CardCopy = copy.get();
    volume = std::move(copy);
  }
  const TVolumeLayout layout = reassemble ? ReadVolumeLayout(*volume, driveRoot) : TVolumeLayout{};
  // While the card takes its time over a window, the window of the host answers.
  Buffer = std::make_unique<TDiskBuffer>(
      driveRoot, kWalkBound, std::move(volume), settings.Reading,
      [this] { Pump.PollWhileWaiting(); });
  BytesPerSector = Buffer->GetBytesPerSector();
  if (Buffer->GetSectorCount() > kMaxSectors) {
    throw EDriveUnreadable("Cannot read drive " + driveRoot +
                           ": it holds more sectors than can be addressed (2^32)");
  }
  // The bar's range is 32 bits wide: larger volumes are shown in units of 2^shift sectors.
  while ((Buffer->GetSectorCount() >> ProgressShift) > INT32_MAX) ++ProgressShift;
  AnyJpegStart = settings.AnyJpegStart;
  if (reassemble) {
    // A sector size the geometry query did not give is the buffer's.
    const TVolumeLayout grid =
        layout.FromBootSector ? layout : TVolumeLayout{BytesPerSector, 0, false};
    Joiner = std::make_unique<TFragmentJoin>(*Buffer, grid, kWalkBound, Pump);
    LookAhead = std::make_unique<TBreakLookAhead>(TFragmentJoin::kSeamsTried);
    Joiner->DecodeAheadOn(*LookAhead);
  }
  Walk = std::make_unique<TEndMarkerWalk>(*Buffer, kWalkBound, Pump);
}

// Chosen before anything is stored: every find kept on the volume being scanned would
// overwrite deleted data that the scan has yet to reach.
void TScanHardDisk::ChooseTempFolderFor(const std::string& driveRoot,
                                        const TScanSettings& settings) {
  const std::vector<std::string> places =
      settings.TempFolderPlaces.empty() ? TempFolderPlaces() : settings.TempFolderPlaces;
  const TTempFolderChoice choice =
      ChooseTempFolder(driveRoot, settings.TempFolder, places, settings.Tables);
  TempFolder = choice.Folder;
  TempFolderPassedOver = choice.PassedOver;
}

bool TScanHardDisk::KeepsCopyOfCard(const std::string& driveRoot, const TScanSettings& settings,
                                    TVolumeAccess& volume) const {
  if (settings.KeepCopyOfCard.has_value() && !*settings.KeepCopyOfCard) return false;
  std::error_code error;
  if (!settings.KeepCopyOfCard.has_value() && std::filesystem::is_regular_file(driveRoot, error)) {
    return false;
  }
  TVolumeGeometry geometry;
  volume.GetVolumeGeometry(driveRoot, geometry);
  const std::filesystem::space_info room = std::filesystem::space(TempFolder, error);
  return !error && geometry.TotalBytes > 0 &&
         room.available >= uintmax_t(2 * geometry.TotalBytes + kRoomBesideCopy);
}

void TScanHardDisk::Scan(TRecoveredFiles& found) {
  Found.clear();
  ScanSectors();
  found = std::move(Found);
  Found.clear();
}

void TScanHardDisk::ScanSectors() {
  const int64_t sectorCount = Buffer->GetSectorCount();
  ProgressBar.SetMax(static_cast<int32_t>(sectorCount >> ProgressShift));
  ProgressBar.SetMin(1);
  uint32_t steps = 0;
  for (int64_t sector = 1;
       sector < sectorCount && !StopRequested && !Buffer->StoppedResponding();) {
    Pump.LetPendingMessagesRun();
    if (steps == kStepsPerProgress) {
      SetProgress(sector);
      steps = 0;
    }
    sector = CarveAt(sector * BytesPerSector).NextSector;
    ++steps;
    Pump.LetPendingMessagesRun();
  }
  // Nothing more is read ahead: a window read ahead past a stop is not waited for to its end.
  if (CardCopy) CardCopy->EndCopyAhead();
  Buffer->EndReadAhead();
  if (!StopRequested && !Buffer->StoppedResponding()) JoinLate();
  if (!StopRequested) ProgressBar.SetPosition(ProgressBar.Max());
}

void TScanHardDisk::SetProgress(int64_t sector) {
  ProgressBar.SetPosition(static_cast<int32_t>(sector >> ProgressShift));
}

uint32_t TScanHardDisk::CarvePhotoAt(int64_t offset) {
  return CarveAt(offset).Length;
}

TScanHardDisk::TCarve TScanHardDisk::CarveAt(int64_t offset) {
  const int64_t sector = offset / BytesPerSector;
  TCarve carve{0, sector + 1};
  if (!StartsWithSignature(offset)) return carve;
  // From the first photo on, the card is read on while the scan searches near a break.
  if (CardCopy) CardCopy->CopyAhead(Buffer->GetDrive(), Buffer->GetSectorCount());
  OfferAhead(offset);
  const int64_t pair = Walk->Find(offset);
  if (pair < 0) return carve;

  const TJpegLayout layout = ParseJpegLayout(*Buffer, offset, pair, kWalkBound);
  int64_t end = layout.PhotoEnd(pair);
  const int64_t walkEnd = end;
  TJoinResult shape;
  if (Joiner && layout.ScanDataStart >= 0) shape = Joiner->Examine(offset, layout.ScanDataStart, end);
  if (shape.Shape == TPhotoShape::Joined) return SaveJoined(offset, std::move(shape.Pieces), layout);
  // Entropy-coded data never holds a signature: one there starts the next photo, which a
  // corrupt find ran on into.
  const int64_t overrun =
      layout.ScanDataStart >= 0 ? FirstSignatureSector(layout.ScanDataStart, end) : -1;
  const int64_t brokenEnd = BrokenFindEnd(shape, layout.ScanDataStart, end, overrun);
  if (brokenEnd >= 0) {
    end = brokenEnd;
    shape.Shape = TPhotoShape::Broken;
  }
  // A sound primary image whose multi-picture index checks out is kept with the images
  // appended after it.
  if (overrun < 0 && shape.Shape == TPhotoShape::Whole && layout.MultiPictureHeader >= 0) {
    const int64_t primaryEnd = end;
    end = std::max(end, MultiPictureEnd(*Buffer, layout, offset, end, kWalkBound));
    if (end == primaryEnd) NoteAppendedRest(Found.size(), {{offset, end - offset}}, layout);
  }

  carve.Length = static_cast<uint32_t>(end - offset);
  TFileFound find{"RAWFIND", "JPG", "RAW", carve.Length, offset, {}, false};
  find.BrokenOff = shape.Shape == TPhotoShape::Broken;
  find.RestUnreadable = find.BrokenOff && RestMayBeUnreadable(offset, end);
  NoteForLateJoin(Found.size(), layout, walkEnd, find, shape.Faulty);
  SaveFind(find);
  carve.NextSector = overrun >= 0 ? overrun : (end + BytesPerSector - 1) / BytesPerSector;
  // A photo whose end could not be read runs on over the zeros into what follows: a
  // signature after its first unreadable sector starts the next photo.
  const std::vector<TSectorRange> unread =
      Buffer->GetUnreadableRanges().Within(sector, carve.NextSector);
  if (!unread.empty()) {
    const int64_t next = FirstSignatureSector(unread.front().End * BytesPerSector, end);
    if (next >= 0) carve.NextSector = std::min(carve.NextSector, next);
  }
  return carve;
}

// Offers the photos after the one at `offset` that the window holds whole to be decoded
// ahead, so that the workers decode them while the walk carves this one. The window never
// moves for it: it looks at what the window holds only.
void TScanHardDisk::OfferAhead(int64_t offset) {
  if (!LookAhead) return;
  // A few bytes short of the window's end, where a marker's look would reach past it.
  const int64_t windowEnd = offset + Buffer->View(offset).Available - kMarkerLookBytes;
  if (windowEnd <= AheadStalledAt) return;
  AheadFrom = std::max(AheadFrom, offset + BytesPerSector);
  while (AheadFrom < windowEnd && OfferNextAhead(windowEnd)) {
  }
}

// Offers the next photo from AheadFrom on; false when none is left in the window or the
// next one cannot be offered yet.
bool TScanHardDisk::OfferNextAhead(int64_t windowEnd) {
  const int64_t sector = FirstSignatureSector(AheadFrom, windowEnd);
  if (sector < 0) {
    AheadFrom = windowEnd;
    return false;
  }
  const int64_t start = sector * BytesPerSector;
  const int64_t bound = std::min<int64_t>(kWalkBound, windowEnd - start);
  const int64_t pair = WalkToEndMarker(*Buffer, start, bound, AheadPump);
  if (pair < 0) {
    // A walk that met no end is not made again over the same window: on a card of photo
    // starts without ends, each start's walk would cover the window anew.
    AheadStalledAt = windowEnd;
    // No end within the walk's whole bound: nothing to decode. Else it ends past the window.
    AheadFrom = bound == kWalkBound ? start + BytesPerSector : start;
    return false;
  }
  const TJpegLayout layout = ParseJpegLayout(*Buffer, start, pair, bound);
  const int64_t end = layout.PhotoEnd(pair);
  if (end > windowEnd || !LookAhead->HasRoomFor(end - start)) {
    AheadFrom = start;
    return false;
  }
  if (layout.ScanDataStart >= 0) Joiner->OfferAhead(start, layout.ScanDataStart, end);
  AheadFrom = end;
  return true;
}

// The walk goes on after the first piece: the photos in the gap between the pieces are
// found in their turn, and the later pieces start no photo.
TScanHardDisk::TCarve TScanHardDisk::SaveJoined(int64_t offset, std::vector<TPiece> pieces,
                                                const TJpegLayout& layout) {
  pieces = WithAppendedImages(std::move(pieces), layout, Found.size());
  TFileFound find{"RAWFIND", "JPG", "RAW", 0, offset, {}, false};
  for (const TPiece& piece : pieces) find.Size += static_cast<uint32_t>(piece.Length);
  const int64_t firstEnd = pieces.front().Offset + pieces.front().Length;
  find.Pieces = std::move(pieces);
  SaveFind(find);
  return TCarve{find.Size, (firstEnd + BytesPerSector - 1) / BytesPerSector};
}

// A multi-picture photo put together from pieces keeps the images that its index lists after
// its primary image, when they follow it in its last piece: the camera wrote them on there.
std::vector<TPiece> TScanHardDisk::WithAppendedImages(std::vector<TPiece> pieces,
                                                      const TJpegLayout& layout, size_t index) {
  const TPiece& first = pieces.front();
  const bool indexInFirst = layout.MultiPictureHeader >= first.Offset &&
                            layout.MultiPictureHeader + layout.MultiPictureHeaderSize <=
                                first.Offset + first.Length;
  if (pieces.size() < 2 || !indexInFirst) return pieces;
  TPiece& last = pieces.back();
  int64_t before = 0;
  for (size_t piece = 0; piece + 1 < pieces.size(); ++piece) before += pieces[piece].Length;
  const int64_t shift = last.Offset - first.Offset - before;
  const int64_t end = MultiPictureEnd(*Buffer, layout, first.Offset, last.Offset + last.Length,
                                      kWalkBound, shift);
  if (end > last.Offset + last.Length) {
    last.Length = end - last.Offset;
  } else {
    NoteAppendedRest(index, pieces, layout);
  }
  return pieces;
}

// A photo whose index lists images after its primary image that do not follow it where the
// primary image's run of clusters ends.
void TScanHardDisk::NoteAppendedRest(size_t index, const std::vector<TPiece>& pieces,
                                     const TJpegLayout& layout) {
  if (!Joiner) return;
  std::vector<TAppendedImage> images = AppendedImages(*Buffer, layout, pieces.front().Offset);
  if (!images.empty()) AppendedRests.push_back({index, pieces, std::move(images)});
}

// The searching once the card was read fills the bar in shares: the late join the first, and
// each appended rest's search, which may read the whole card, one after.
size_t TScanHardDisk::SearchShares() const {
  return AppendedRests.size() + 1;
}

// A rest's share is moved as its search passes over the card.
void TScanHardDisk::JoinAppendedRests() {
  const int64_t total = int64_t(SearchShares()) * kStepsPerShare;
  int64_t shown = -1;
  for (size_t rest = 0; rest < AppendedRests.size(); ++rest) {
    if (StopRequested || Buffer->StoppedResponding()) return;
    const auto passing = [&](int64_t at, int64_t end) {
      const int64_t steps = int64_t(rest + 1) * kStepsPerShare + kStepsPerShare * at / end;
      if (steps == shown) return;
      shown = steps;
      ProgressBar.SearchingForPieces(size_t(steps), size_t(total));
    };
    JoinAppendedRest(AppendedRests[rest], passing);
  }
  if (!AppendedRests.empty()) ProgressBar.SearchingForPieces(size_t(total), size_t(total));
}

// The photo, when still as it was noted, is stored again with its rest, where one was found.
void TScanHardDisk::JoinAppendedRest(const TAppendedRest& noted,
                                     const TFragmentJoin::TPassing& passing) {
  const TRecoveredFile& kept = Found[noted.Index];
  int64_t size = 0;
  for (const TPiece& piece : noted.Pieces) size += piece.Length;
  const bool asNoted = kept.Offset == noted.Pieces.front().Offset && kept.Size == size &&
                       (noted.Pieces.size() < 2 || kept.Pieces == noted.Pieces);
  if (!asNoted) return;
  const std::vector<TPiece> pieces = Joiner->JoinAppendedRest(noted.Pieces, noted.Images, passing);
  if (pieces.empty()) return;
  TFileFound find{"RAWFIND", "JPG", "RAW", 0, kept.Offset, {}, false};
  find.Pieces = pieces;
  for (const TPiece& piece : pieces) find.Size += static_cast<uint32_t>(piece.Length);
  StoreAgain(noted.Index, find);
}

// The next piece of a photo is searched within the search span after its break, which lies
// before the walk's end, and then, on the volume's grid, on the whole card outside whole
// photos: a piece there that could not be read was no piece to join.
bool TScanHardDisk::RestMayBeUnreadable(int64_t offset, int64_t end) const {
  const TUnreadableRanges& unread = Buffer->GetUnreadableRanges();
  if (Joiner && Joiner->SearchesFarFor(offset)) {
    const std::vector<TSectorRange> areas = unread.All();
    return std::any_of(areas.begin(), areas.end(), [&](const TSectorRange& area) {
      return !Joiner->WithinWhole(area.First * BytesPerSector, area.End * BytesPerSector);
    });
  }
  const int64_t searchedEnd = (end + TFragmentJoin::kSearchSpan) / BytesPerSector + 1;
  return unread.CountWithin(offset / BytesPerSector, searchedEnd) > 0;
}

// A whole find's clusters carry no other photo on, unless its decode met a fault; a find
// that broke off is searched for its next piece on the whole card once the card was read,
// and so is one whose decode met a fault once another photo's piece cuts it short.
void TScanHardDisk::NoteForLateJoin(size_t index, const TJpegLayout& layout, int64_t walkEnd,
                                    const TFileFound& find, bool faulty) {
  if (!Joiner || layout.ScanDataStart < 0) return;
  const bool searched = Joiner->SearchesFarFor(find.Offset);
  if (!find.BrokenOff && !faulty) {
    Joiner->NoteWhole(find.Offset, find.Offset + find.Size);
  } else if (!find.BrokenOff && searched) {
    LateJoin.NoteFaulty({index, find.Offset, layout, walkEnd});
  } else if (searched) {
    LateJoin.Note({index, find.Offset, layout, walkEnd});
  }
}

// The finds that broke off are searched for on the whole card; those put together and those
// that a piece found there cuts short are stored again, and their rows shown anew. A find
// left broken off is marked again, now that the whole card's unreadable areas are known.
void TScanHardDisk::JoinLate() {
  if (!Joiner) return;
  // The card was read through once: what the search reads again comes from its copy.
  if (CardCopy) CardCopy->ServeFromCopy();
  const auto joined = [this](const TLateJoin::TBrokenFind& broken,
                             const std::vector<TPiece>& pieces) {
    TFileFound find{"RAWFIND", "JPG", "RAW", 0, broken.Offset, {}, false};
    find.Pieces = WithAppendedImages(pieces, broken.Layout, broken.Index);
    for (const TPiece& piece : find.Pieces) find.Size += static_cast<uint32_t>(piece.Length);
    StoreAgain(broken.Index, find);
  };
  const auto cut = [this](size_t index, int64_t size) { CutFind(index, size); };
  const auto stopped = [this] { return StopRequested || Buffer->StoppedResponding(); };
  const auto progress = [this](size_t done, size_t total) {
    if (total > 0) ProgressBar.SearchingForPieces(done, total * SearchShares());
  };
  LateJoin.Run(*Joiner, Found, joined, cut, stopped, progress);
  JoinAppendedRests();
  for (const TLateJoin::TBrokenFind& broken : LateJoin.StillBroken()) {
    const TRecoveredFile& kept = Found[broken.Index];
    const bool brokenOff =
        kept.Damage == TFindDamage::BrokenOff || kept.Damage == TFindDamage::RestUnreadable;
    const bool restUnreadable = RestMayBeUnreadable(kept.Offset, kept.Offset + kept.Size);
    if (brokenOff && restUnreadable != (kept.Damage == TFindDamage::RestUnreadable)) {
      TRecoveredFile marked = kept;
      marked.Damage = restUnreadable ? TFindDamage::RestUnreadable : TFindDamage::BrokenOff;
      Found[broken.Index] = marked;
      const TFileFound find{"RAWFIND", "JPG", "RAW", marked.Size, marked.Offset, {}, true};
      FoundList.UpdateRow(broken.Index, RowFor(broken.Index, find), marked);
    }
  }
}

// The find at `index` ends after `size` bytes and breaks off there.
void TScanHardDisk::CutFind(size_t index, int64_t size) {
  const TRecoveredFile& kept = Found[index];
  TFileFound find{"RAWFIND", "JPG", "RAW", static_cast<uint32_t>(size), kept.Offset, {}, true};
  find.RestUnreadable = RestMayBeUnreadable(kept.Offset, kept.Offset + size);
  StoreAgain(index, find);
}

void TScanHardDisk::StoreAgain(size_t index, const TFileFound& find) {
  Found[index] = StoreFind(Found[index].FileName, find);
  FoundList.UpdateRow(index, RowFor(index, find), Found[index]);
}

// A find whose data breaks off ends where it runs into another photo's: where another
// photo begins, or where a later piece of a photo put together begins. The other photo is
// a find of its own, so nothing is lost. -1 when it keeps the walk's end. Without
// reassembly every find is the walk's own.
int64_t TScanHardDisk::BrokenFindEnd(const TJoinResult& shape, int64_t scanData, int64_t end,
                                     int64_t overrun) const {
  if (!Joiner || scanData < 0) return -1;
  int64_t others = overrun >= 0 ? overrun * BytesPerSector : end;
  if (shape.Shape == TPhotoShape::Broken) {
    const int64_t claimed = Joiner->FirstClaimedWithin(scanData, others);
    if (claimed >= 0) others = claimed;
  }
  return others < end ? others : -1;
}

bool TScanHardDisk::StartsWithSignature(int64_t offset) {
  uint8_t bytes[4];
  if (Buffer->CopyBytes(bytes, 4, offset) != 4) return false;
  return AnyJpegStart ? IsAnyJpegStart(bytes) : IsPhotoSignature(bytes);
}

int64_t TScanHardDisk::FirstSignatureSector(int64_t fromOffset, int64_t endOffset) {
  for (int64_t sector = (fromOffset + BytesPerSector - 1) / BytesPerSector;
       sector * BytesPerSector < endOffset; ++sector) {
    if (StartsWithSignature(sector * BytesPerSector)) return sector;
  }
  return -1;
}

void TScanHardDisk::SaveFind(const TFileFound& find) {
  const std::string name =
      GetTempFolder() + kPathSeparator + "RECOVERED" + std::to_string(Found.size()) + ".TMP";
  Found.push_back(StoreFind(name, find));
  FoundList.AddRow(RowFor(Found.size() - 1, find), Found.back());
  FoundList.ScrollToLastRow();
}

// Writes the find's bytes to its temporary file `name`: the record that tells what it holds.
TRecoveredFile TScanHardDisk::StoreFind(const std::string& name, const TFileFound& find) {
  const std::vector<TPiece> runs =
      find.Pieces.empty() ? std::vector<TPiece>{{find.Offset, find.Size}} : find.Pieces;
  TBuffData photo;
  const bool whole = CopyRuns(runs, find.Size, photo);
  int64_t unreadable = 0;
  for (const TPiece& run : runs) unreadable += Buffer->UnreadableSectorsIn(run.Offset, run.Length);
  const bool stored = WriteStoredPhoto(name, photo) && whole;
  TRecoveredFile kept;
  kept.FileName = name;
  kept.Offset = find.Offset;
  kept.Size = find.Size;
  kept.Stored = stored;
  // Zeros stand in the find where the card could not be read: it is not the photo.
  kept.UnreadableSectors = unreadable;
  if (find.Pieces.size() > 1) kept.Pieces = find.Pieces;
  if (kept.UnreadableSectors > 0) {
    kept.Damage = TFindDamage::UnreadableSectors;
  } else if (!stored) {
    kept.Damage = TFindDamage::NotStoredWhole;
  } else if (find.RestUnreadable) {
    kept.Damage = TFindDamage::RestUnreadable;
  } else if (find.BrokenOff) {
    kept.Damage = TFindDamage::BrokenOff;
  }
  return kept;
}

TFoundRow TScanHardDisk::RowFor(size_t index, const TFileFound& find) {
  return {std::to_string(index + 1), "JPEG", find.FoundIn, std::to_string(find.Size)};
}

// The runs' bytes one after the other into `photo`, straight from the window: one copy of
// each byte. False when they are not `size` bytes in all.
bool TScanHardDisk::CopyRuns(const std::vector<TPiece>& runs, uint32_t size, TBuffData& photo) {
  photo.resize(size);
  size_t copied = 0;
  for (const TPiece& run : runs) {
    const uint32_t wanted = static_cast<uint32_t>(std::min<int64_t>(run.Length, size - copied));
    copied += Buffer->CopyBytes(photo.data() + copied, wanted, run.Offset);
  }
  photo.resize(copied);
  return copied == size;
}

std::string TScanHardDisk::GetTempFolder() {
  return TempFolder;
}
