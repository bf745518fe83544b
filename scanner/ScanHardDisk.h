#pragma once
// TScanHardDisk: finds JPEG photos on a volume by content alone. It probes the first bytes
// of every sector from the second to the last, carves each photo that starts there up to
// its end-of-image marker and stores every find as a temporary file.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RecoveredFiles.h"
#include "ScanHost.h"
#include "rawdisk/DestinationCheck.h"
#include "rawdisk/DiskBuffer.h"
#include "scanner/BreakLookAhead.h"
#include "scanner/FragmentJoin.h"
#include "scanner/JpegRules.h"
#include "scanner/LateJoin.h"

// The carver's description of one find to the store.
struct TFileFound {
  std::string Name;
  std::string Extension;
  std::string FoundIn;
  uint32_t Size = 0;
  int64_t Offset = 0;
  // A photo put together from pieces: Size is their sum and Offset the first one's.
  std::vector<TPiece> Pieces;
  // The photo's data breaks off part way and no piece that carries it on was found: it ends
  // where its data runs into another photo's.
  bool BrokenOff = false;
  // Broken off, with sectors the card could not read where its rest was searched for.
  bool RestUnreadable = false;
};

class TCopyKeepingVolume;

struct TScanSettings {
  // The volume to scan; null opens the drive root read-only with the platform's road.
  std::unique_ptr<TVolumeAccess> Volume;
  // Sector size of a disk image file; 0 means 512.
  int32_t ImageSectorSize = 0;
  // Folder for the temporary files, trailing separator included; empty means the user's
  // private temporary folder. One on the volume being scanned is replaced by the private
  // folder in the first of TempFolderPlaces off the volume.
  std::string TempFolder;
  // Where a private temporary folder may be made, best first; empty means the system's.
  std::vector<std::string> TempFolderPlaces;
  // The system's tables that tell which folders lie on the volume.
  TSystemTables Tables;
  // Also takes SOI followed by any marker that can begin a JPEG header (a table, a frame,
  // any APPn) as a photo's start, for thorough recoveries; the wizard keeps to the signature.
  bool AnyJpegStart = false;
  // Puts together photos that the card holds in two or three pieces, by their content.
  // Needs a JPEG decoder: builds without one scan as if this were off.
  bool ReassemblePieces = true;
  // How the disk buffer reads the card: each sector once, the next window read ahead while
  // the current one is scanned and its finds stored.
  TWindowReading Reading{.KeepHeldSectors = true, .ReadAhead = true};
  // Keeps a copy of the sectors read in the temporary folder, so that the search for photos
  // in pieces reads the card itself only once (TCopyKeepingVolume). Unset: kept when photos
  // in pieces are searched for, the source is not an image file (a copy already) and the
  // temporary folder's disk has room for the copy and as much again for the finds.
  std::optional<bool> KeepCopyOfCard;
};

class TScanHardDisk {
 public:
  // Size of the end-marker walk's bound and of the disk buffer the scanner asks for.
  static constexpr uint32_t kWalkBound = 0x1400000;

  // Raises EDriveUnreadable when the drive cannot be read, naming it and the reason.
  TScanHardDisk(const std::string& driveRoot, TProgressBar& progressBar, TFoundFilesList& foundList,
                TMessagePump& pump, TScanSettings settings = {});

  // Walks the whole volume and hands back its finds; after RequestStop, only those so far.
  void Scan(TRecoveredFiles& found);
  // Ends the walk at its next step. Called by the host from its window messages, which the
  // walk lets run: a "Stop" button, a window being closed.
  void RequestStop() { StopRequested = true; }
  int64_t GetVolumeSize() const { return Buffer->GetSectorCount() * BytesPerSector; }

  // Length of the photo that begins at `offset`, after storing it; 0 when none does.
  uint32_t CarvePhotoAt(int64_t offset);

  static uint16_t WordFromBytes(uint8_t low, uint8_t high) { return ::WordFromBytes(low, high); }

  int32_t GetBytesPerSector() const { return BytesPerSector; }
  // Sectors per unit of the progress bar: 1, or 2 or 4 on volumes of 2^31 sectors and more,
  // whose count does not fit the bar's signed 32-bit range.
  int64_t GetSectorsPerProgressUnit() const { return int64_t{1} << ProgressShift; }
  int64_t GetUnreadableSectors() const { return Buffer->GetUnreadableSectors(); }
  // The areas of the card that could not be read, in order: photos that lay there are lost.
  std::vector<TSectorRange> GetUnreadableAreas() const {
    return Buffer->GetUnreadableRanges().All();
  }
  // Where the finds are kept, trailing separator included.
  const std::string& GetTempFolderPath() const { return TempFolder; }
  // The temporary folder that was not used because it lies on the volume being scanned, or
  // empty: the user is told that the finds are kept in GetTempFolderPath instead.
  const std::string& GetTempFolderPassedOver() const { return TempFolderPassedOver; }
  // The card stopped answering during the scan: the rest of it was not read.
  bool CardStoppedResponding() const { return Buffer->StoppedResponding(); }
  // The hold on the temporary folder: whoever keeps the finds keeps it too, so that no
  // other program overwrites their temporary files meanwhile.
  std::shared_ptr<class TTempFolderLock> GetTempFolderLock() const { return TempFolderLock; }
  // Whether photos in pieces are put together in this scan, and what that decoded.
  bool ReassemblesPieces() const { return Joiner != nullptr; }
  int64_t GetBytesDecoded() const { return Joiner ? Joiner->BytesDecoded() : 0; }
  // Steps the look ahead's own walks took, beside those the host's pump counts.
  uint64_t GetLookAheadSteps() const { return AheadPump.CallCount(); }
  int64_t GetBlocksDecoded() const { return Joiner ? Joiner->BlocksDecoded() : 0; }

 private:
  // A carved photo: its length (0 for none) and the sector the walk goes on from.
  struct TCarve {
    uint32_t Length = 0;
    int64_t NextSector = 0;
  };

  void ScanSectors();
  TCarve CarveAt(int64_t offset);
  TCarve SaveJoined(int64_t offset, std::vector<TPiece> pieces, const TJpegLayout& layout);
  std::vector<TPiece> WithAppendedImages(std::vector<TPiece> pieces, const TJpegLayout& layout,
                                         size_t index);
  void NoteAppendedRest(size_t index, const std::vector<TPiece>& pieces, const TJpegLayout& layout);
  size_t SearchShares() const;
  void JoinAppendedRests();
  struct TAppendedRest;
  void JoinAppendedRest(const TAppendedRest& noted, const TFragmentJoin::TPassing& passing);
  int64_t BrokenFindEnd(const TJoinResult& shape, int64_t scanData, int64_t end, int64_t overrun) const;
  void OfferAhead(int64_t offset);
  bool OfferNextAhead(int64_t windowEnd);
  bool StartsWithSignature(int64_t offset);
  bool RestMayBeUnreadable(int64_t offset, int64_t end) const;
  void NoteForLateJoin(size_t index, const TJpegLayout& layout, int64_t walkEnd,
                       const TFileFound& find, bool faulty);
  void JoinLate();
  void StoreAgain(size_t index, const TFileFound& find);
  TRecoveredFile StoreFind(const std::string& name, const TFileFound& find);
  void CutFind(size_t index, int64_t size);
  static TFoundRow RowFor(size_t index, const TFileFound& find);
  int64_t FirstSignatureSector(int64_t fromOffset, int64_t endOffset);
  void ChooseTempFolderFor(const std::string& driveRoot, const TScanSettings& settings);
  bool KeepsCopyOfCard(const std::string& driveRoot, const TScanSettings& settings,
                       TVolumeAccess& volume) const;
  void SaveFind(const TFileFound& find);
  bool CopyRuns(const std::vector<TPiece>& runs, uint32_t size, TBuffData& photo);
  std::string GetTempFolder();
  void SetProgress(int64_t sector);

  int32_t BytesPerSector = 0;
  TProgressBar& ProgressBar;
  TFoundFilesList& FoundList;
  TMessagePump& Pump;
  TRecoveredFiles Found;
  std::unique_ptr<TDiskBuffer> Buffer;
  std::unique_ptr<TEndMarkerWalk> Walk;
  std::unique_ptr<TFragmentJoin> Joiner;  // null when pieces are not put together
  // Decodes the photos ahead of the walk beside it; null when pieces are not put together.
  std::unique_ptr<TBreakLookAhead> LookAhead;
  // The finds that broke off, searched on the whole card once it was read.
  TLateJoin LateJoin;
  // Multi-picture photos whose appended images begin after the primary image and run on
  // past its last piece: their rest is searched on the whole card once it was read.
  struct TAppendedRest {
    size_t Index = 0;
    std::vector<TPiece> Pieces;
    std::vector<TAppendedImage> Images;
  };
  std::vector<TAppendedRest> AppendedRests;
  // The look ahead has offered the photos that start before here; one that it could not
  // offer yet (it ends past the window, or no room is left) is tried again from the next
  // photo the walk meets on.
  int64_t AheadFrom = 0;
  // The end of the window in which the look ahead's walk last met no end marker.
  int64_t AheadStalledAt = -1;
  // The look ahead's walks stay within the window in memory, a moment's work: they leave
  // the host's messages and the count of the walk's steps to the walk itself.
  TNoMessagePump AheadPump;
  std::string TempFolder;
  TCopyKeepingVolume* CardCopy = nullptr;  // the buffer's volume, when a copy is kept
  std::string TempFolderPassedOver;
  bool AnyJpegStart = false;
  std::shared_ptr<class TTempFolderLock> TempFolderLock;
  std::atomic<bool> StopRequested{false};  // asked for from the window's thread
  int ProgressShift = 0;  // sectors >> shift fit the bar's signed 32-bit range
};
