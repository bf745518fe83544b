#pragma once
// Where the found-photo store keeps its temporary files.

#include <memory>
#include <string>
#include <vector>

#include "rawdisk/DestinationCheck.h"
#include "rawdisk/DiruruzuzError.h"
#include "scanner/PlatformFiles.h"

class ETempFolderUnsafe : public EDiruruzuzError {
 public:
  using EDiruruzuzError::EDiruruzuzError;
};

// Every name the private folder could have in a place is taken by a folder that is not
// private: another user can block a place this way, but not every place.
class ETempFolderBlocked : public ETempFolderUnsafe {
 public:
  using ETempFolderUnsafe::ETempFolderUnsafe;
};

// The folders that may hold the store's private folder, best first. On Linux `TMPDIR` when it
// is set, then /var/tmp, which lies on a disk (/tmp is held in memory on many systems, where
// the finds of a large card would fill it), then /tmp.
std::vector<std::string> TempFolderPlaces();

// The user's own private folder under `place` ("<place>/diruruzuz-<uid>/", trailing separator
// included), created when missing. A folder of that name that is not private (a link, another
// user's, or one others could write to, who may have put files in it) is never used: the
// first private one of "<place>/diruruzuz-<uid>-1", "-2"... is used, made when missing, so
// that later programs find it again. Raises ETempFolderBlocked when all of those are taken,
// ETempFolderUnsafe when the folder cannot be made (a missing place, no permission).
std::string MakePrivateTempFolder(const std::string& place);

// The private folder under the first of TempFolderPlaces that another user has not blocked.
// Raises ETempFolderUnsafe when the folder cannot be made, naming TMPDIR when every place
// is blocked.
std::string GetUserTempFolder();

// The temporary folder for a scan of `driveRoot`: every find stored on the volume being
// scanned would overwrite deleted data still to be read there.
struct TTempFolderChoice {
  std::string Folder;      // trailing separator included
  std::string PassedOver;  // the folder that was not used because it lies on the volume
};

// `wanted` when it is given and lies off the volume; else the private folder in the first of
// `places` off the volume that another user has not blocked. Raises ETempFolderUnsafe when
// the folder cannot be made, or, naming TMPDIR, when none will do.
TTempFolderChoice ChooseTempFolder(const std::string& driveRoot, const std::string& wanted,
                                   const std::vector<std::string>& places,
                                   const TSystemTables& tables);

// A program's hold on a temporary folder. Another program scanning into the same folder
// would overwrite the temporary files whose photos this one may still recover.
// Released when the last holder lets go of it.
class TTempFolderLock {
 public:
  TTempFolderLock() = default;
  virtual ~TTempFolderLock() = default;
  TTempFolderLock(const TTempFolderLock&) = delete;
  TTempFolderLock& operator=(const TTempFolderLock&) = delete;
};

// The hold on `folder` (trailing separator included), shared by all in this program who
// take it. Raises ETempFolderUnsafe when another program holds the folder.
std::shared_ptr<TTempFolderLock> LockTempFolder(const std::string& folder);
