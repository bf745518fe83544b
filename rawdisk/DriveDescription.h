#pragma once
// What a person needs to recognise a removable drive, and the one line that shows it.

#include <cstdint>
#include <string>

struct TDriveInfo {
  std::string Root;        // what the volume road opens, e.g. "/dev/sdb1"
  int64_t SizeBytes = 0;   // size of the medium or partition
  std::string Label;       // volume label; empty when it has none or it is unknown
  std::string Model;       // maker and model of the reader or card; empty when unknown
  std::string MountPoint;  // where it is mounted; empty when it is not
};

// A size as people read it on a drive, in binary units: "512 bytes", "980 KB", "7.4 GB".
std::string FormatDriveSize(int64_t bytes);

// One line for the drive box: the root, the size, the label, and in brackets the model and
// the mount point, each left out when unknown:
// "/dev/sdb1  7.4 GB  HOLIDAY  (SanDisk Cruzer, mounted at /media/ann/HOLIDAY)".
std::string DescribeDrive(const TDriveInfo& drive);
