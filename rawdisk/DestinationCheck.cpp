#include "rawdisk/DestinationCheck.h"

namespace {

bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsDriveLetterRoot(const std::string& root) {
  return root.size() >= 2 && root[1] == ':' && IsAsciiLetter(root[0]);
}

}  // namespace

// Drive letters are ASCII, so only an ASCII first letter of the destination can name the
// same drive; a first byte of any other character never matches one.
bool DestinationOnDrive(const std::string& destination, const std::string& driveRoot,
                        const TSystemTables& tables) {
  if (IsDriveLetterRoot(driveRoot)) {
    return !destination.empty() && AsciiUpper(destination[0]) == AsciiUpper(driveRoot[0]);
  }
  return DestinationOnVolume(destination, driveRoot, tables);
}
