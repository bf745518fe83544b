#include "scanner/TempFolder.h"

std::string GetUserTempFolder() {
  return MakePrivateTempFolder(TempFolderPlaces().front());
}

namespace {

bool OnVolume(const std::string& folder, const std::string& driveRoot,
              const TSystemTables& tables) {
  return DestinationOnDrive(folder, driveRoot, tables);
}

}  // namespace

TTempFolderChoice ChooseTempFolder(const std::string& driveRoot, const std::string& wanted,
                                   const std::vector<std::string>& places,
                                   const TSystemTables& tables) {
  TTempFolderChoice choice;
  if (!wanted.empty()) {
    if (!OnVolume(wanted, driveRoot, tables)) {
      choice.Folder = wanted;
      return choice;
    }
    choice.PassedOver = wanted;
  }
  // Nothing is created in a place before it is known to lie off the volume.
  for (const std::string& place : places) {
    if (OnVolume(place, driveRoot, tables)) {
      if (choice.PassedOver.empty()) choice.PassedOver = place;
      continue;
    }
    choice.Folder = MakePrivateTempFolder(place);
    return choice;
  }
  throw ETempFolderUnsafe("Cannot keep the temporary files off the drive being scanned (" +
                          driveRoot + "): set TMPDIR to a folder on another drive");
}
