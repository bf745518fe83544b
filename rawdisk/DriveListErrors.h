#pragma once
// The errors that listing the removable drives can raise. Their messages are plain texts that
// the application's error box shows as they are.

#include <cstdint>
#include <string>

#include "rawdisk/DiruruzuzError.h"

// The platform could not hand over its list of drives for want of room.
class EOutOfStorage : public EDiruruzuzError {
 public:
  using EDiruruzuzError::EDiruruzuzError;
};

// A directory or device operation failed; ErrorCode is the platform's own code for it
// (a Win32 error code on Windows, an errno value on Linux).
class EInOutError : public EDiruruzuzError {
 public:
  EInOutError(const std::string& message, uint32_t errorCode)
      : EDiruruzuzError(message), ErrorCode(errorCode) {}

  uint32_t ErrorCode;
};
