// The removable drive list of Windows builds: the Windows road over the running system.

#include "rawdisk/GetRemovableDrives.h"

#include "rawdisk/windows/RemovableDrives.h"
#include "rawdisk/windows/Win32Api.h"

void GetRemovableDrives(TDriveArray& drives) {
  GetRemovableDrivesWin(Win32System(), drives);
}
