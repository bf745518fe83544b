// The Windows road of the removable drive list, run against a scripted Windows.

#include <gtest/gtest.h>

#include "FakeWin32Api.h"
#include "rawdisk/DriveListErrors.h"
#include "rawdisk/windows/RemovableDrives.h"

namespace {

using Win32::DriveCdrom;
using Win32::DriveFixed;
using Win32::DriveRamdisk;
using Win32::DriveRemote;
using Win32::DriveRemovable;

// A mode the program did not set itself; it must be there again after every probe.
constexpr uint32_t CallersErrorMode = 0x8000;

// One scripted machine: its drives, the roots the list must hold, and the folder the program
// stands in.
struct TMachine {
  const char* Name;
  std::vector<TFakeDrive> Drives;
  TDriveArray Expected;
  std::string CurrentDirectory = "C:\\Users\\ann";
};

// 303 characters, longer than MAX_PATH (260), so the current folder cannot be read into a buffer
// of that size.
const std::string LongFolder = "C:\\" + std::string(300, 'd');

// Drives without a medium and ready drives that are not removable are left out; a ready floppy
// counts like a card, and roots keep the order Windows lists them in.
const TMachine Machines[] = {
    {"fixed disk only", {{"C:\\", DriveFixed}}, {}},
    {"empty card reader",
     {{"C:\\", DriveFixed}, {"E:\\", DriveRemovable, false}, {"F:\\", DriveRemovable, false}},
     {}},
    {"floppy before card reader",
     {{"A:\\", DriveRemovable}, {"C:\\", DriveFixed}, {"F:\\", DriveRemovable}},
     {"A:\\", "F:\\"}},
    {"empty floppy, card in reader",
     {{"A:\\", DriveRemovable, false}, {"C:\\", DriveFixed}, {"G:\\", DriveRemovable}},
     {"G:\\"}},
    {"ready drives of other kinds left out",
     {{"C:\\", DriveFixed},
      {"D:\\", DriveCdrom},
      {"G:\\", DriveRemovable},
      {"N:\\", DriveRemote},
      {"R:\\", DriveRamdisk}},
     {"G:\\"}},
    {"current folder longer than MAX_PATH",
     {{"C:\\", DriveFixed}, {"E:\\", DriveRemovable}},
     {"E:\\"},
     LongFolder},
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const TMachine& machine, std::ostream* out) {
  *out << machine.Name;
}

class WindowsDriveList : public testing::TestWithParam<TMachine> {};

TEST_P(WindowsDriveList, ListsReadyRemovableDrivesAndLeavesTheProcessAsItWas) {
  const TMachine& machine = GetParam();
  TFakeWin32Api api;
  api.Drives = machine.Drives;
  api.CurrentDirectory = machine.CurrentDirectory;
  // The current folder must exist in the fake, or going back to it after a probe would fail.
  api.Folders.insert(machine.CurrentDirectory);
  api.ErrorMode = CallersErrorMode;

  // A stale entry shows that the list replaces the array's contents instead of adding to them.
  TDriveArray drives = {"stale entry"};
  GetRemovableDrivesWin(api, drives);

  EXPECT_EQ(drives, machine.Expected);
  // Each root is three characters, "X:\", with nothing after the separator.
  for (const std::string& root : drives) EXPECT_EQ(root.size(), 3u) << root;
  EXPECT_EQ(api.CurrentDirectory, machine.CurrentDirectory);
  EXPECT_EQ(api.ErrorMode, CallersErrorMode);
  EXPECT_EQ(api.MediumPrompts, 0) << "the system asked for a medium";
}

// Test names may hold only letters, digits and underscores, so "fixed disk only" becomes
// "fixed_disk_only"; the cast keeps isalnum away from negative chars.
INSTANTIATE_TEST_SUITE_P(Machines, WindowsDriveList, testing::ValuesIn(Machines),
                         [](const auto& info) {
                           std::string name = info.param.Name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

TEST(WindowsDriveList, ProbesOnlyRemovableDrives) {
  TFakeWin32Api api;
  api.Drives = {{"C:\\", DriveFixed}, {"D:\\", DriveCdrom, false}, {"E:\\", DriveRemovable}};
  TDriveArray drives;
  GetRemovableDrivesWin(api, drives);
  // An optical drive without a disc is never entered, so it cannot spin up or prompt.
  EXPECT_EQ(api.DirectoryChanges, (std::vector<std::string>{"E:\\", api.CurrentDirectory}));
}

TEST(WindowsDriveList, LeavesTheCallersArrayAloneWhenWindowsListsNoDrives) {
  for (bool stringsFail : {false, true}) {
    SCOPED_TRACE(stringsFail ? "GetLogicalDriveStringsA fails" : "no logical drives");
    TFakeWin32Api api;
    api.DriveStringsFail = stringsFail;
    // A drive is scripted when the call fails, so the array is kept because of the failure and not
    // because there was nothing to list.
    if (stringsFail) api.Drives = {{"E:\\", DriveRemovable}};
    TDriveArray drives = {"kept"};
    GetRemovableDrivesWin(api, drives);
    EXPECT_EQ(drives, TDriveArray{"kept"});
  }
}

// The next test shows that 129 bytes fit; these 133 do not, and the system's out-of-memory text is
// raised before any drive is entered or the array is touched.
TEST(WindowsDriveList, DriveListLongerThanTheBufferRaisesTheSystemsOutOfStorageText) {
  TFakeWin32Api api;
  // 33 entries of four bytes and the closing zero byte need 133 bytes.
  for (int i = 0; i < 33; ++i) api.Drives.push_back({std::string{char('A' + i), ':', '\\'}});
  TDriveArray drives = {"kept"};
  try {
    GetRemovableDrivesWin(api, drives);
    FAIL() << "no error raised";
  } catch (const EOutOfStorage& error) {
    EXPECT_STREQ(error.what(),
                 "Not enough memory resources are available to complete this operation.");
  }
  EXPECT_EQ(drives, TDriveArray{"kept"});
  EXPECT_TRUE(api.DirectoryChanges.empty());
}

TEST(WindowsDriveList, ListThatFillsTheBufferExactlyIsRead) {
  TFakeWin32Api api;
  // 32 entries of four bytes and the closing zero byte: exactly 129 bytes.
  for (int i = 0; i < 32; ++i)
    api.Drives.push_back({std::string{char('A' + i), ':', '\\'}, DriveFixed});
  api.Drives.back().Type = DriveRemovable;
  TDriveArray drives;
  GetRemovableDrivesWin(api, drives);
  EXPECT_EQ(drives, TDriveArray{api.Drives.back().Root});
}

// Going back fails with code 3; the error carries that code and the system's text, the array is
// untouched and the caller's error mode is still restored.
TEST(WindowsDriveList, FailingReturnToTheCurrentFolderRaisesAnInOutErrorWithTheCode) {
  constexpr uint32_t ErrorPathNotFound = 3;
  TFakeWin32Api api;
  api.Drives = {{"C:\\", DriveFixed}, {"E:\\", DriveRemovable}};
  api.ErrorMode = CallersErrorMode;
  // The folder the program stood in was removed while the card was probed.
  api.Refusing[api.CurrentDirectory] = ErrorPathNotFound;
  TDriveArray drives = {"kept"};
  try {
    GetRemovableDrivesWin(api, drives);
    FAIL() << "no error raised";
  } catch (const EInOutError& error) {
    EXPECT_EQ(error.ErrorCode, ErrorPathNotFound);
    EXPECT_NE(std::string(error.what()).find("The system cannot find the path specified."),
              std::string::npos)
        << error.what();
  }
  EXPECT_EQ(drives, TDriveArray{"kept"});
  EXPECT_EQ(api.ErrorMode, CallersErrorMode) << "error mode left changed";
}

// GetCurrentDirectoryA failing with code 5 raises before the error mode is changed or any folder
// is entered.
TEST(IsDriveReady, UnreadableCurrentFolderRaisesBeforeAnythingIsChanged) {
  TFakeWin32Api api;
  api.Drives = {{"E:\\", DriveRemovable}};
  api.ErrorMode = CallersErrorMode;
  api.CurrentDirectoryFails = 5;
  try {
    IsDriveReady(api, "E:\\");
    FAIL() << "no error raised";
  } catch (const EInOutError& error) {
    EXPECT_EQ(error.ErrorCode, 5u);
  }
  EXPECT_TRUE(api.DirectoryChanges.empty());
  EXPECT_EQ(api.ErrorMode, CallersErrorMode);
}

// A drive with a medium is ready and one without is not, with no prompt either way and the current
// folder back where it was.
TEST(IsDriveReady, TellsDrivesWithAndWithoutMediumApartWithoutPrompting) {
  TFakeWin32Api api;
  api.Drives = {{"E:\\", DriveRemovable, true}, {"F:\\", DriveRemovable, false}};
  EXPECT_TRUE(IsDriveReady(api, "E:\\"));
  EXPECT_FALSE(IsDriveReady(api, "F:\\"));
  EXPECT_EQ(api.MediumPrompts, 0);
  EXPECT_EQ(api.CurrentDirectory, "C:\\Users\\ann");
}

}  // namespace
