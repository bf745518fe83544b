#pragma once
// Where the found-photo store keeps its temporary files.

#include <stdexcept>
#include <string>

// Separator between a folder and a name in the paths the program builds.
extern const char kPathSeparator;

class ETempFolderUnsafe : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The user's own temporary folder for the store, trailing separator included. On Linux a
// private folder under the system's temporary folder, created with mode 0700; one that is
// a link or belongs to someone else is refused with ETempFolderUnsafe.
std::string GetUserTempFolder();
