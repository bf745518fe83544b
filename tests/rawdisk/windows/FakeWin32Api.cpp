#include "FakeWin32Api.h"

#include <cstring>

namespace {
constexpr uint32_t ErrorPathNotFound = 3;
}

TFakeWin32Api::TFakeWin32Api()
    : Folders{CurrentDirectory},
      Messages{{Win32::ErrorOutOfMemory,
                "Not enough memory resources are available to complete this operation."},
               {ErrorPathNotFound, "The system cannot find the path specified."},
               {Win32::ErrorNotReady, "The device is not ready."}} {}

const TFakeDrive* TFakeWin32Api::FindDrive(const std::string& root) const {
  for (const TFakeDrive& drive : Drives)
    if (drive.Root == root) return &drive;
  return nullptr;
}

bool TFakeWin32Api::Fail(uint32_t errorCode) {
  LastError = errorCode;
  return false;
}

uint32_t TFakeWin32Api::GetLogicalDriveStringsA(uint32_t bufferLength, char* buffer) {
  if (DriveStringsFail) return 0;
  std::string strings;
  for (const TFakeDrive& drive : Drives) strings += drive.Root + '\0';
  if (strings.empty()) return 0;
  strings += '\0';
  if (strings.size() > bufferLength) return static_cast<uint32_t>(strings.size());
  std::memcpy(buffer, strings.data(), strings.size());
  return static_cast<uint32_t>(strings.size() - 1);
}

uint32_t TFakeWin32Api::GetDriveTypeA(const char* rootPathName) {
  const TFakeDrive* drive = FindDrive(rootPathName);
  return drive ? drive->Type : Win32::DriveNoRootDir;
}

uint32_t TFakeWin32Api::SetErrorMode(uint32_t mode) {
  uint32_t previous = ErrorMode;
  ErrorMode = mode;
  return previous;
}

uint32_t TFakeWin32Api::GetCurrentDirectoryA(uint32_t bufferLength, char* buffer) {
  if (CurrentDirectoryFails) return Fail(*CurrentDirectoryFails);
  const uint32_t length = static_cast<uint32_t>(CurrentDirectory.size());
  if (length + 1 > bufferLength) return length + 1;
  std::memcpy(buffer, CurrentDirectory.c_str(), length + 1);
  return length;
}

bool TFakeWin32Api::SetCurrentDirectoryA(const char* pathName) {
  const std::string path = pathName;
  DirectoryChanges.push_back(path);
  if (auto refusing = Refusing.find(path); refusing != Refusing.end())
    return Fail(refusing->second);
  if (const TFakeDrive* drive = FindDrive(path)) {
    if (!drive->HasMedium) {
      // Without SEM_FAILCRITICALERRORS Windows stops and asks for a disk.
      if ((ErrorMode & Win32::SemFailCriticalErrors) == 0) ++MediumPrompts;
      return Fail(Win32::ErrorNotReady);
    }
  } else if (Folders.count(path) == 0) {
    return Fail(ErrorPathNotFound);
  }
  CurrentDirectory = path;
  return true;
}

std::string TFakeWin32Api::SystemErrorMessage(uint32_t errorCode) {
  auto message = Messages.find(errorCode);
  return message == Messages.end() ? std::string() : message->second;
}
