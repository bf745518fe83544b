#pragma once
// What the wizard's logic asks of the system around it, apart from its window: the drive
// list, the user's folders, the installed help page and the roads to a card. The program
// passes the platform's own; the tests pass fakes that answer at once.

#include <functional>
#include <memory>
#include <string>

#include "rawdisk/DestinationCheck.h"
#include "wizard/DriveEntries.h"
#include "wizard/VolumeOpener.h"

class TVolumeAccess;

struct TWizardSystem {
  // The removable drives for the drive box; raises when they cannot be listed.
  std::function<TDriveEntries()> ListDrives;
  // The user's documents folder, or an empty text when the system cannot tell it.
  std::function<std::string()> DocumentsFolder;
  // The user's home folder, the destination offered when there is no documents folder.
  std::function<std::string()> HomeFolder;
  // The help page installed with the program, or empty when it is not installed.
  std::function<std::string()> InstalledHelpPage;
  // Asks the system to open a drive the user lacks the rights to read; may be empty.
  TVolumeOpener OpenForBackup;
  // The system's tables of mounts and block devices, which tell where a drive is mounted.
  TSystemTables SystemTables;
  // Opens `folder` in the desktop's file manager; raises with the reason when it cannot.
  std::function<void(const std::string& folder)> OpenFolder;
  // The volume behind a drive root for a scan; when empty, the platform's read-only road.
  std::function<std::unique_ptr<TVolumeAccess>(const std::string& driveRoot)> OpenVolume;
};
