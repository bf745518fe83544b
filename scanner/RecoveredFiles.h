#pragma once
// The found-photo record and array that the scanner hands to the wizard.

#include <cstdint>
#include <string>
#include <vector>

struct TRecoveredFile {
  std::string FileName;   // the find's temporary file, exactly as its name was built
  bool Selected = false;  // the user's tick for recovery
  int64_t Offset = 0;     // byte offset of the find on the volume
  uint32_t Size = 0;      // the find's length in bytes
  bool Stored = false;    // the temporary file holds all Size bytes
};

// In the order of the finds; a find's position is its find index.
using TRecoveredFiles = std::vector<TRecoveredFile>;
