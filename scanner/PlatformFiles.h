#pragma once
// The file operations that the found-photo store and the recovery writer stand on: one small
// seam, implemented once per platform (scanner/posix/, scanner/windows/). Everything above it
// is portable. No operation here raises; each tells how it went in a TFileStatus.

#include <cstddef>
#include <cstdint>
#include <string>

#include "rawdisk/VolumeAccess.h"

// Separator between a folder and a name in the paths the program builds.
extern const char kPathSeparator;

// How a file operation went: an empty Reason is success.
struct TFileStatus {
  std::string Reason;      // the system's words for the failure ("No space left on device")
  bool NameTaken = false;  // it failed because a file of that name exists already

  bool Ok() const { return Reason.empty(); }
};

// Creates `path` anew and writes all `size` bytes to it. Whatever had that name before (a
// file, a link, a hard link to someone's file, a FIFO) is removed first, never written
// through. Fails unless every byte was written and the file closed cleanly.
TFileStatus WriteWholeFile(const std::string& path, const uint8_t* data, size_t size);

// Reads the whole ordinary file at `path` into `bytes`; a link at that name is not followed,
// and anything but an ordinary file (a FIFO, a device) is refused without waiting on it.
TFileStatus ReadWholeFile(const std::string& path, TBuffData& bytes);

// Creates an empty file at `path` that did not exist before (NameTaken when one does).
TFileStatus CreateNewFile(const std::string& path);

// Creates a new file under `stem` followed by characters of the system's choosing, writes all
// `size` bytes, and makes it an ordinary file that others may read; `path` receives its name.
// A full disk shows up here, and the file is then removed again.
TFileStatus WriteNewUniqueFile(const std::string& stem, const uint8_t* data, size_t size,
                               std::string& path);

// Gives the file `from` the name `to` unless a file has that name (NameTaken then).
TFileStatus RenameWithoutReplacing(const std::string& from, const std::string& to);

// Gives the file `from` the name `to`, replacing the file that has it.
TFileStatus RenameReplacing(const std::string& from, const std::string& to);

TFileStatus RemoveFile(const std::string& path);

// Puts everything written to the file system that holds `folder` on its disk.
TFileStatus FlushFolder(const std::string& folder);

// A write beyond the system's file-size limit fails as a write error ("File too large")
// instead of ending the program without a word. Called once at the start of a program.
void TreatFileSizeLimitAsWriteError();
