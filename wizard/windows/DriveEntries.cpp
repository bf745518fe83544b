// The drive box's entries on Windows: the drive roots alone.

#include "wizard/DriveEntries.h"

#include "rawdisk/GetRemovableDrives.h"

TDriveEntries ListDriveEntries() {
  TDriveArray roots;
  GetRemovableDrives(roots);
  TDriveEntries entries;
  for (const std::string& root : roots) entries.push_back({root, ""});
  return entries;
}
