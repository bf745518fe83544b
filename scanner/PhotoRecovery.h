#pragma once
// Writing one find back out as a JPEG file in the destination folder, byte for byte as it
// lay on the card. Shared by the wizard's recovery and the headless tool.

#include <cstddef>
#include <string>
#include <vector>

#include "scanner/CardReader.h"
#include "scanner/RecoveredFiles.h"
#include "scanner/ScanHost.h"

struct TRecoveredPhoto {
  std::string Path;   // where the photo was written
  bool Whole = true;  // false when it is not the photo as it lay on the card: see Damage
  TFindDamage Damage = TFindDamage::None;  // why it is not whole, or that it breaks off
  std::vector<TPiece> Pieces;              // the find's pieces, for one put together from them
};

// Proves `folder` writable by creating a file there under a name that is not taken yet
// ("check.DAT", or a fresh name beside it when that exists) and deleting it again, so that
// no file of the user's is ever truncated or deleted. An empty folder text is refused.
// False when the folder cannot be written, with the system's words for why in `reason`.
bool ProveFolderWritable(const std::string& folder, std::string* reason = nullptr);

// Puts everything written to the file system of `folder` on its disk. Raises EFileError
// when the disk reports a failure.
void SyncFolder(const std::string& folder);

// destination + separator + "RECOVEREDPHOTO" + index + ".jpg"
std::string RecoveredPhotoName(const std::string& destination, size_t index);

// Writes find `index` under RecoveredPhotoName, or, when a different file already has that
// name, under the first free "RECOVEREDPHOTO<index> (n).jpg"; a file with the very same
// bytes is replaced. The photo appears under its name only once it is written whole, so a
// failed write (a full disk) leaves no partial photo behind. A find whose temporary file was
// not stored whole is read from `card` when it is given and still holds the find; only when
// that fails is the photo written as far as it was stored, and not Whole. Raises EFileError
// naming the file and the reason.
TRecoveredPhoto RecoverPhoto(const TRecoveredFile& find, size_t index,
                             const std::string& destination, TMessagePump& pump,
                             const TCardReader* card = nullptr);

// The list of written photos on the recovery page: "File #" and "File Name".
class TRecoveringList {
 public:
  virtual ~TRecoveringList() = default;
  virtual void AddRow(size_t findIndex, const TRecoveredPhoto& photo) = 0;
  virtual void ScrollToLastRow() = 0;
};

struct TRecoverySummary {
  size_t Written = 0;
  size_t Incomplete = 0;  // written in part: neither its temporary file nor the card gave it whole
  size_t Unreadable = 0;  // written with zeros where the card could not be read
};

// Writes every ticked find in find-index order, moving `progress` over the find indexes and
// listing each photo written, then puts them on the disk. A file error ends the walk at that find
// and reaches the caller; the photos written before it stay.
TRecoverySummary RecoverSelected(const TRecoveredFiles& finds, const std::string& destination,
                                 TProgressBar& progress, TRecoveringList& list, TMessagePump& pump,
                                 const TCardReader* card = nullptr);
