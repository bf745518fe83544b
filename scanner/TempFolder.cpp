#include "scanner/TempFolder.h"

namespace {

const char* const kTmpdirHint = "set TMPDIR to a folder of your own";

bool OnVolume(const std::string& folder, const std::string& driveRoot,
              const TSystemTables& tables) {
  return DestinationOnDrive(folder, driveRoot, tables);
}

// The private folder in `place`, or empty with the reason added to `refusals` when another
// user has blocked every name it could have there.
std::string TryPrivateTempFolder(const std::string& place, std::string& refusals) {
  try {
    return MakePrivateTempFolder(place);
  } catch (const ETempFolderBlocked& refusal) {
    refusals += std::string(refusals.empty() ? "" : "; ") + refusal.what();
  }
  return {};
}

}  // namespace

// A place that will not do gives way to the next, so that no one can block every scan by
// making the folders in one of them.
std::string GetUserTempFolder() {
  std::string refusals;
  for (const std::string& place : TempFolderPlaces()) {
    const std::string folder = TryPrivateTempFolder(place, refusals);
    if (!folder.empty()) return folder;
  }
  throw ETempFolderUnsafe(refusals + ": " + kTmpdirHint);
}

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
  std::string refusals;
  for (const std::string& place : places) {
    if (OnVolume(place, driveRoot, tables)) {
      if (choice.PassedOver.empty()) choice.PassedOver = place;
      continue;
    }
    choice.Folder = TryPrivateTempFolder(place, refusals);
    if (!choice.Folder.empty()) return choice;
  }
  if (!refusals.empty()) throw ETempFolderUnsafe(refusals + ": " + kTmpdirHint);
  throw ETempFolderUnsafe("Cannot keep the temporary files off the drive being scanned (" +
                          driveRoot + "): set TMPDIR to a folder on another drive");
}
