#pragma once
// What the drive box lists: each removable drive's root with a line that tells the user
// which card it is.

#include <string>
#include <vector>

struct TDriveEntry {
  std::string Root;         // what the volume road opens: "E:\" or "/dev/sdb1"
  std::string Description;  // size, label, mount point; empty where the platform tells nothing
};

using TDriveEntries = std::vector<TDriveEntry>;

// The ready removable drives, in the drive list's order. Raises when the list cannot be
// read whole, as GetRemovableDrives does.
TDriveEntries ListDriveEntries();
