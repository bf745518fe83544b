#pragma once
// A scripted Windows for the Win32 layer: drives with or without a medium, a current
// directory, an error mode, and folders that refuse to be entered. It records what a real
// system would have shown the user.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "rawdisk/windows/Win32Api.h"

struct TFakeDrive {
  std::string Root;  // as GetLogicalDriveStringsA lists it, normally "X:\"
  uint32_t Type = Win32::DriveFixed;
  bool HasMedium = true;
};

class TFakeWin32Api : public TWin32Api {
 public:
  TFakeWin32Api();

  // --- The script ---
  std::vector<TFakeDrive> Drives;
  bool DriveStringsFail = false;              // GetLogicalDriveStringsA returns 0
  std::string CurrentDirectory = "C:\\Users\\ann";
  std::set<std::string> Folders;              // folders besides the drive roots that exist
  std::map<std::string, uint32_t> Refusing;   // folders that cannot be entered, with the code
  std::optional<uint32_t> CurrentDirectoryFails;  // GetCurrentDirectoryA fails with this code
  uint32_t ErrorMode = 0;
  std::map<uint32_t, std::string> Messages;   // the system's message texts

  // --- What happened ---
  int MediumPrompts = 0;  // times the system would have asked the user to insert a medium
  std::vector<std::string> DirectoryChanges;  // every SetCurrentDirectoryA argument

  uint32_t GetLogicalDriveStringsA(uint32_t bufferLength, char* buffer) override;
  uint32_t GetDriveTypeA(const char* rootPathName) override;
  uint32_t SetErrorMode(uint32_t mode) override;
  uint32_t GetCurrentDirectoryA(uint32_t bufferLength, char* buffer) override;
  bool SetCurrentDirectoryA(const char* pathName) override;
  uint32_t GetLastError() override { return LastError; }
  std::string SystemErrorMessage(uint32_t errorCode) override;

 private:
  const TFakeDrive* FindDrive(const std::string& root) const;
  bool Fail(uint32_t errorCode);

  uint32_t LastError = 0;
};
