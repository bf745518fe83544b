#pragma once
// Where the found-photo store keeps its temporary files.

#include <memory>
#include <string>

#include "rawdisk/DiruruzuzError.h"
#include "scanner/PlatformFiles.h"

class ETempFolderUnsafe : public EDiruruzuzError {
 public:
  using EDiruruzuzError::EDiruruzuzError;
};

// The user's own temporary folder for the store, trailing separator included. On Linux a
// private folder under the system's temporary folder, created with mode 0700; one that is
// a link or belongs to someone else is refused with ETempFolderUnsafe.
std::string GetUserTempFolder();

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
