#pragma once
// The Windows road of the removable drive list, written over the Win32 layer so that it is
// the same code whether the layer is the running system or a test's fake.

#include <string>

#include "rawdisk/GetRemovableDrives.h"
#include "rawdisk/windows/Win32Api.h"

// Size of the buffer that receives the logical-drive strings: room for 32 roots of four bytes
// and the closing zero byte.
inline constexpr uint32_t DriveStringsBufferSize = 129;

// Fills `drives` with the roots ("E:\") of the removable drives that hold a medium, in the
// order Windows lists them. Leaves `drives` untouched when Windows lists no drives or cannot
// list them; raises EOutOfStorage when the list does not fit the buffer and EInOutError when
// the current directory cannot be restored after a probe.
void GetRemovableDrivesWin(TWin32Api& api, TDriveArray& drives);

// Whether `root` can be entered as the current directory. Never lets the system ask the user
// for a missing medium; leaves the current directory and the error mode as they were.
// Raises EInOutError when the current directory cannot be read or restored.
bool IsDriveReady(TWin32Api& api, const std::string& root);
