// The folder dialog on Windows: the shell's own "browse for folder" dialog.

#include "wizard/BrowseForFolderU.h"

#include "wizard/WindowsShell.h"

namespace {

// The folder to preselect, read by the dialog's callback.
std::string InitialFolder;

int DIRURUZUZ_WINAPI BrowseCallback(WindowsShell::Handle Window, unsigned Message,
                                    WindowsShell::LongParam, WindowsShell::LongParam) {
  if (Message == WindowsShell::kInitialized) {
    // First parameter 1: the second one is a path text, not an item identifier list.
    SendMessageA(Window, WindowsShell::kSetSelection, 1,
                 reinterpret_cast<WindowsShell::LongParam>(InitialFolder.c_str()));
  }
  return 0;
}

unsigned BrowseFlags(bool AllowNewFolder) {
  unsigned flags = WindowsShell::kReturnOnlyFileSystemFolders | WindowsShell::kNewDialogStyle;
  if (!AllowNewFolder) flags |= WindowsShell::kNoNewFolderButton;
  return flags;
}

}  // namespace

std::string BrowseForFolder(const std::string& Title, const std::string& InitialFolder,
                            bool AllowNewFolder) {
  ::InitialFolder = InitialFolder;
  char displayName[WindowsShell::kMaxPath + 1] = {};
  WindowsShell::BrowseInfo info{};
  info.Owner = GetActiveWindow();
  info.DisplayName = displayName;
  info.Title = Title.c_str();
  info.Flags = BrowseFlags(AllowNewFolder);
  info.Callback = InitialFolder.empty() ? nullptr : BrowseCallback;

  WindowsShell::ItemIdList chosen = SHBrowseForFolderA(&info);
  if (chosen == nullptr) return {};
  char path[WindowsShell::kMaxPath + 1] = {};
  const bool hasPath = SHGetPathFromIDListA(chosen, path) != 0;
  CoTaskMemFree(chosen);
  return hasPath ? std::string(path) : std::string();
}
