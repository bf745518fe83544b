// The one-line description of a drive in the drive box.

#include <gtest/gtest.h>

#include "rawdisk/DriveDescription.h"

namespace {

// Sizes use 1024-based units, with one decimal below ten and whole numbers from ten up:
// 15,931,539,456 bytes is 14.84 GB, shown as "15 GB".
TEST(DriveDescription, SizesReadLikeTheyDoOnADrive) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0 bytes"},         {1023, "1023 bytes"},   {1024, "1.0 KB"},
      {1536, "1.5 KB"},       {1048575, "1.0 MB"},  // rounds up into the next unit, never "1024 KB"
      {7948206080, "7.4 GB"}, {15931539456, "15 GB"}, {int64_t(2) << 40, "2.0 TB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(FormatDriveSize(bytes), text) << bytes;
}

// Each line is the drive name and size, then the label, then the model and mount point in
// parentheses; any empty part is dropped, and the parentheses go too when both are empty.
TEST(DriveDescription, LeavesOutWhatIsNotKnown) {
  const std::pair<TDriveInfo, const char*> cases[] = {
      {{"/dev/sdb1", 7948206080, "HOLIDAY", "SanDisk Cruzer", "/media/ann/HOLIDAY"},
       "/dev/sdb1  7.4 GB  HOLIDAY  (SanDisk Cruzer, mounted at /media/ann/HOLIDAY)"},
      {{"/dev/sdb1", 7948206080, "HOLIDAY", "SanDisk Cruzer", ""},
       "/dev/sdb1  7.4 GB  HOLIDAY  (SanDisk Cruzer)"},
      {{"/dev/mmcblk0", 31914983424, "", "", "/mnt/card"},
       "/dev/mmcblk0  30 GB  (mounted at /mnt/card)"},
      {{"/dev/sdc", 1024 * 1024 * 100, "", "", ""}, "/dev/sdc  100 MB"},
  };
  // Drive names are Linux device paths here.
  for (const auto& [drive, line] : cases) EXPECT_EQ(DescribeDrive(drive), line);
}

}  // namespace
