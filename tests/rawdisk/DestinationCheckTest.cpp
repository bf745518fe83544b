// A drive letter root holds every destination that starts with its letter, in either case.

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
  };
  const TSystemTables tables;
  for (const TCase& c : cases) {
    EXPECT_EQ(DestinationOnDrive(c.Destination, c.Root, tables), c.OnDrive)
        << c.Root << " " << c.Destination;
  }
}

}  // namespace
