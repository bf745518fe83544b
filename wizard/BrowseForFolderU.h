#pragma once
// The folder dialog: lets the user pick a folder of the file system.

#include <string>

// Shows the folder dialog with `Title` above the folders, `InitialFolder` selected when
// it is not empty and a way to make a new folder when `AllowNewFolder` is true. Returns
// the chosen folder's path, or an empty text when the user cancels or the choice is not
// a folder of the file system.
std::string BrowseForFolder(const std::string& Title, const std::string& InitialFolder,
                            bool AllowNewFolder);
