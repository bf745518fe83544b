// A drive letter root holds every destination that starts with its letter, in either case;
// an image file's path is no drive root.

#include "rawdisk/DestinationCheck.h"

#include <gtest/gtest.h>

namespace {

TEST(DriveLetterRule, ComparesFirstLettersUpperCased) {
  struct TCase {
    const char* Root;
    const char* Destination;
    bool OnDrive;
  };
  const TCase cases[] = {
      {"E:\\", "E:\\photos", true},  {"e:\\", "E:\\photos", true},
      {"E:\\", "e:\\photos", true},  {"E:", "Eout", true},
      {"E:\\", "F:\\photos", false}, {"e:\\", "fout", false},
      {"E:\\", "", false},           {"E:\\", "\xc3\x89t\xc3\xa9", false},  // "Été"
      {"z:\\", "Z:\\", true},        {"A:\\", "\\\\server\\share", false},
      // An image file is no drive, whatever letter its path starts with.
      {"C:\\cards\\card.img", "C:\\Recovered", false},
  };
  const TSystemTables tables;
  for (const TCase& c : cases) {
    EXPECT_EQ(DestinationOnDrive(c.Destination, c.Root, tables), c.OnDrive)
        << c.Root << " " << c.Destination;
  }
}

}  // namespace
