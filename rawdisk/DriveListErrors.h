#pragma once
// The errors that listing the removable drives can raise. Their messages are plain texts that
// the application's error box shows as they are.

#include <cstdint>
#include <stdexcept>
#include <string>

// The platform could not hand over its list of drives for want of room.
class EOutOfStorage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A directory or device operation failed; ErrorCode is the platform's own code for it
// (a Win32 error code on Windows, an errno value on Linux).
class EInOutError : public std::runtime_error {
 public:
  EInOutError(const std::string& message, uint32_t errorCode)
      : std::runtime_error(message), ErrorCode(errorCode) {}

  uint32_t ErrorCode;
};
