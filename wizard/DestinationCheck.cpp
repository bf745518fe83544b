/*
 * Letter roots are compared by their upper-cased first characters; every other root goes to
 * DestinationOnVolume.
 */
#include "wizard/DestinationCheck.h"

#include <QString>

#include "wizard/NativeText.h"

namespace {

// Only the first two characters are checked, so "e:" and "E:\x" both count as letter roots.
bool IsDriveLetterRoot(const std::string& root) {
  return root.size() >= 2 && root[1] == ':' &&
         ((root[0] >= 'A' && root[0] <= 'Z') || (root[0] >= 'a' && root[0] <= 'z'));
}

QString FirstCharacterUpper(const std::string& text) {
  return FromNative(text).left(1).toUpper();
}

}  // namespace

bool DestinationOnDrive(const std::string& destination, const std::string& driveRoot,
                        const TSystemTables& tables) {
  if (IsDriveLetterRoot(driveRoot)) {
    return FirstCharacterUpper(destination) == FirstCharacterUpper(driveRoot);
  }
  return DestinationOnVolume(destination, driveRoot, tables);
}
