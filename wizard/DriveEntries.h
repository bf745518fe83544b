#pragma once
// What the drive box lists: each removable drive's root with the line that tells the user
// which card it is.

#include <string>
#include <vector>

struct TDriveEntry {
  std::string Root;  // what the volume road opens: "E:\" or "/dev/sdb1"
  // The drive box's line for the drive, starting with its root and adding what the drive
  // list learnt (size, label, mount point); empty where the platform tells nothing, and
  // the box then shows the root alone.
  std::string Description;
};

using TDriveEntries = std::vector<TDriveEntry>;

// The ready removable drives, in the drive list's order. Raises when the list cannot be
// read whole, as GetRemovableDrives does.
TDriveEntries ListDriveEntries();
