#pragma once
// The machine's removable drives that hold a medium, as drive roots the volume road opens.

#include <string>
#include <vector>

// Drive roots in the platform's order: "E:\" on Windows, "/dev/sdb1" on Linux.
using TDriveArray = std::vector<std::string>;

// Fills `drives` with the roots of the ready removable drives. Leaves it untouched when
// the platform lists no drives at all; raises when the list cannot be read whole.
void GetRemovableDrives(TDriveArray& drives);
