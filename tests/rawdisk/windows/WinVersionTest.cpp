// The family and version of a scripted Windows.

#include <gtest/gtest.h>

#include "FakeWin32Api.h"
#include "rawdisk/windows/WinVersion.h"

namespace {

// A row holds the inputs the fake reports as its version record (platform, major, minor, build,
// CSD text), followed by the expected results.
struct TVersionCase {
  uint32_t PlatformId, Major, Minor, Build;
  const char* Csd;
  const char* Family;
  const char* VersionName;
  const char* ServicePack;
  uint32_t BuildNumber;
};

// Failing rows are named by their expected version name.
void PrintTo(const TVersionCase& c, std::ostream* out) {
  *out << c.VersionName;
}

constexpr uint32_t Win32s = Win32::PlatformWin32s;
constexpr uint32_t Win9x = Win32::PlatformWindows;
constexpr uint32_t WinNT = Win32::PlatformNT;

// The 9x family's build number carries the version in its high half; only the low 16 bits
// are the build.
const TVersionCase Versions[] = {
    {Win9x, 4, 0, 0x04000395, "", "9x", "Windows 95 Original", "", 0x395},
    {Win9x, 4, 0, 0x040003B6, " C", "9x", "Windows 95 OSR2", "", 0x3B6},
    {Win9x, 4, 0, 0x040003B6, " c", "9x", "Windows 95 OSR2", "", 0x3B6},
    {Win9x, 4, 0, 0x0400039E, " B", "9x", "Windows 95 with Service Pack 1", "Service Pack 1",
     0x39E},
    {Win9x, 4, 0, 0x0400039E, " BC", "9x", "Windows 95 with Service Pack 1", "Service Pack 1",
     0x39E},
    {Win9x, 4, 10, 0x040A07CE, " ", "9x", "Windows 98", "", 1998},
    {Win9x, 4, 10, 0x040A08AE, " A ", "9x", "Windows 98 Second Edition", "", 2222},
    {Win9x, 4, 90, 0x045A0BB8, " ", "9x", "Windows ME", "", 3000},
    {Win32s, 3, 10, 0, "", "", "Windows 3.x + Win32", "", 0},
    {WinNT, 5, 1, 2600, "Service Pack 3", "NT", "Windows XP with Service Pack 3", "Service Pack 3",
     2600},
    {WinNT, 6, 1, 7601, "Service Pack 1", "NT", "Windows 7 with Service Pack 1", "Service Pack 1",
     7601},
    {WinNT, 10, 0, 19045, "", "NT", "Windows 10", "", 19045},
    {WinNT, 10, 0, 22631, "", "NT", "Windows 11", "", 22631},
};

class WinVersion : public testing::TestWithParam<TVersionCase> {};

// The rows show the CSD letter choosing the 95 variant in either case, with B winning over C. Only
// the low half of a 9x build counts: 0x040A08AE gives 0x08AE = 2222. Version 10.0 splits by build,
// with 19045 named 10 and 22631 named 11.
TEST_P(WinVersion, NamesTheVersionAsItsUsersKnowIt) {
  const TVersionCase& c = GetParam();
  TFakeWin32Api api;
  api.SetVersion(c.PlatformId, c.Major, c.Minor, c.Build, c.Csd);
  TWinVersion version;
  GetWinVersion(api, version);
  EXPECT_EQ(version.VersionName, c.VersionName);
  EXPECT_EQ(version.Family, c.Family);
  EXPECT_EQ(version.ServicePack, c.ServicePack);
  EXPECT_EQ(version.MajorVersion, c.Major);
  EXPECT_EQ(version.MinorVersion, c.Minor);
  EXPECT_EQ(version.BuildNumber, c.BuildNumber);
  // GetOSFamily names Win32s "Win32S", although its Family in the record is empty.
  EXPECT_EQ(GetOSFamily(api), c.PlatformId == Win32s ? "Win32S" : c.Family);
}

INSTANTIATE_TEST_SUITE_P(Table, WinVersion, testing::ValuesIn(Versions));

TEST(WinVersion, UnknownPlatformOrFailedQueryGivesNoFamilyAndKeepsTheRecord) {
  TFakeWin32Api api;
  // A platform id that none of the three constants match gives no family.
  api.SetVersion(3, 1, 0, 0);
  EXPECT_EQ(GetOSFamily(api), "");

  // A failed version query leaves the record untouched, so the preset name survives.
  api.VersionFails = true;
  EXPECT_EQ(GetOSFamily(api), "");
  TWinVersion version;
  version.VersionName = "kept";
  GetWinVersion(api, version);
  EXPECT_EQ(version.VersionName, "kept");
}

TEST(WinVersion, UnknownMinorVersionOf9xHasNoName) {
  TFakeWin32Api api;
  // Minor 3 under major 4 matches no name, but the family still follows the platform id.
  api.SetVersion(Win9x, 4, 3, 0x04030001);
  TWinVersion version;
  GetWinVersion(api, version);
  EXPECT_EQ(version.VersionName, "");
  EXPECT_EQ(version.Family, "9x");
}

}  // namespace
