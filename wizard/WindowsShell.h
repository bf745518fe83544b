#pragma once
// The few Windows shell and window calls the folder dialog makes, declared here with
// plain types of our own in the shapes the system exports them. Windows builds only.

#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define DIRURUZUZ_WINAPI __stdcall
#else
#define DIRURUZUZ_WINAPI
#endif

namespace WindowsShell {

using Handle = void*;      // a window
using ItemIdList = void*;  // a shell item identifier list
using WordParam = std::uintptr_t;
using LongParam = std::intptr_t;

using BrowseCallbackProc = int(DIRURUZUZ_WINAPI*)(Handle window, unsigned message, LongParam param,
                                                  LongParam data);

// The browse-information record of the folder dialog, field for field.
struct BrowseInfo {
  Handle Owner;
  ItemIdList Root;
  char* DisplayName;  // receives the chosen item's display name, kMaxPath characters
  const char* Title;
  unsigned Flags;
  BrowseCallbackProc Callback;
  LongParam Data;
  int Image;
};

constexpr unsigned kMaxPath = 260;
constexpr unsigned kReturnOnlyFileSystemFolders = 0x1;  // BIF_RETURNONLYFSDIRS
constexpr unsigned kNewDialogStyle = 0x40;              // BIF_NEWDIALOGSTYLE
constexpr unsigned kNoNewFolderButton = 0x200;          // BIF_NONEWFOLDERBUTTON
constexpr unsigned kInitialized = 1;                    // BFFM_INITIALIZED
constexpr unsigned kSetSelection = 0x466;               // BFFM_SETSELECTIONA

}  // namespace WindowsShell

extern "C" {
WindowsShell::ItemIdList DIRURUZUZ_WINAPI SHBrowseForFolderA(WindowsShell::BrowseInfo* info);
int DIRURUZUZ_WINAPI SHGetPathFromIDListA(WindowsShell::ItemIdList item, char* path);
void DIRURUZUZ_WINAPI CoTaskMemFree(void* memory);
std::intptr_t DIRURUZUZ_WINAPI SendMessageA(WindowsShell::Handle window, unsigned message,
                                            WindowsShell::WordParam wordParam,
                                            WindowsShell::LongParam longParam);
WindowsShell::Handle DIRURUZUZ_WINAPI GetActiveWindow();
}
