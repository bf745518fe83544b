// The wizard's view of the running Windows system: the drive list of the raw-volume core,
// the user's documents folder from the shell, and the help page installed beside the
// program. Built only for Windows.

#include "wizard/windows/WindowsSystem.h"

#include <windows.h>
#include <shlobj.h>

#include <string>

#include "rawdisk/DiruruzuzError.h"
#include "wizard/DriveEntries.h"

namespace {

// The system's longest path and its terminating zero.
constexpr DWORD kPathBuffer = MAX_PATH + 1;

std::string DocumentsFolder() {
  char path[kPathBuffer] = {};
  // CSIDL_PERSONAL, without creating the folder.
  if (!SHGetSpecialFolderPathA(nullptr, path, CSIDL_PERSONAL, FALSE)) return {};
  return path;
}

std::string HomeFolder() {
  char path[kPathBuffer] = {};
  const DWORD length = GetEnvironmentVariableA("USERPROFILE", path, kPathBuffer);
  return length > 0 && length < kPathBuffer ? std::string(path) : std::string();
}

std::string InstalledHelpPage() {
  char program[kPathBuffer] = {};
  const DWORD length = GetModuleFileNameA(nullptr, program, kPathBuffer);
  if (length == 0 || length >= kPathBuffer) return {};
  std::string page(program, length);
  page = page.substr(0, page.find_last_of('\\') + 1) + "diruruzuz-help.html";
  return GetFileAttributesA(page.c_str()) == INVALID_FILE_ATTRIBUTES ? std::string() : page;
}

// The shell's "open" on a folder shows it in Explorer.
void OpenFolder(const std::string& folder) {
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteA(nullptr, "open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result <= 32) {
    throw EDiruruzuzError("Explorer could not open " + folder +
                          ". The photos are there all the same");
  }
}

}  // namespace

TWizardSystem WindowsWizardSystem() {
  TWizardSystem system;
  system.ListDrives = ListDriveEntries;
  system.DocumentsFolder = DocumentsFolder;
  system.HomeFolder = HomeFolder;
  system.InstalledHelpPage = InstalledHelpPage;
  system.OpenFolder = OpenFolder;
  return system;
}
