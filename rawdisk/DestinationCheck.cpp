#include "rawdisk/DestinationCheck.h"

namespace {

bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// "E:" or "E:\" only: an image file's path ("C:\cards\card.img") names no drive of its own.
bool IsDriveLetterRoot(const std::string& root) {
  const bool separatorOnly = root.size() == 2 || (root.size() == 3 && root[2] == '\\');
  return separatorOnly && root[1] == ':' && IsAsciiLetter(root[0]);
}

}  // namespace

// Drive letters are ASCII, so only an ASCII first letter of the destination can name the
// same drive; a first byte of any other character never matches one. The letter can only
// refuse more: the volume check still looks for the drive under other names.
bool DestinationOnDrive(const std::string& destination, const std::string& driveRoot,
                        const TSystemTables& tables) {
  if (IsDriveLetterRoot(driveRoot) && !destination.empty() &&
      AsciiUpper(destination[0]) == AsciiUpper(driveRoot[0])) {
    return true;
  }
  return DestinationOnVolume(destination, driveRoot, tables);
}
