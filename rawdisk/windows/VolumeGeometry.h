#pragma once
// A Windows volume's sector size, cluster size and totals, from the free-space queries of
// its root.

#include <string>

#include "rawdisk/VolumeAccess.h"
#include "rawdisk/windows/Win32Api.h"

// Fills `geometry` for the volume of `path`: a drive letter alone ("E"), a root ("E:\") or
// any longer path on the drive, of which only the root counts. Starts from zeros, so what
// the system does not supply stays 0; an empty path leaves `geometry` as it was. With the
// extended query TotalBytes is the full 64-bit size and FreeBytes stays 0; without it
// both are the 32-bit products of the cluster size and the cluster counts.
void GetVolumeGeometry(TWin32Api& api, const std::string& path, TVolumeGeometry& geometry);
