/*
 * Adds plain advice to a system error message by searching it for the C library's text of known
 * errno values. Write and read failures each have their own table. The first entry whose text
 * appears wins, so table order sets priority. A message matching no entry is returned unchanged.
 */
#include "wizard/FailureAdvice.h"

#include <cerrno>
#include <cstring>
#include <iterator>

namespace {

struct TAdvice {
  int Error;
  const char* Words;
};

// The first advice whose system reason the message carries.
std::string WithAdvice(const std::string& message, const TAdvice* advice, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // The match works only if the message was built with the same strerror text this C library
    // gives.
    if (message.find(std::strerror(advice[i].Error)) == std::string::npos) continue;
    std::string text = message;
    // Adds a full stop unless one is already there. Example: "…: No space left on device" becomes
    // "…: No space left on device. The disk is full: …".
    if (!text.empty() && text.back() != '.') text += '.';
    return text + " " + advice[i].Words;
  }
  return message;
}

// Order matters: the first matching entry is the only advice given.
constexpr TAdvice kWriteAdvice[] = {
    {ENOSPC, "The disk is full: make room there, or choose a folder on another disk."},
#ifdef EDQUOT  // disk quotas: not on Windows
    {EDQUOT, "Your share of the disk is used up: make room there, or choose another folder."},
#endif
    {ENOENT, "The folder is gone (was its drive taken out?): choose another folder."},
    {EROFS, "That drive cannot be written to (it is read-only): choose a folder on another "
            "drive."},
    {EACCES, "You may not write there: choose a folder of your own."},
    {EFBIG, "The photo is too large for that drive's file system: choose a folder on another "
            "drive."},
    {ENOSYS, "That drive's file system cannot take the photos: choose a folder on another "
             "drive."},
    {EIO, "The drive stopped answering: check that it is still connected, or choose another "
          "folder."},
};

// ENOENT and ENXIO give the same advice, since both are read here as the card having gone.
constexpr TAdvice kReadAdvice[] = {
    {ENOENT, "The card is no longer there: put it back into the reader, press \"Refresh\" and "
             "choose it again."},
    {ENXIO, "The card is no longer there: put it back into the reader, press \"Refresh\" and "
            "choose it again."},
    {EIO, "The card stopped answering: take it out, put it back into the reader and try "
          "again; a card that keeps failing should be imaged with ddrescue first."},
};

}  // namespace

std::string WriteFailureText(const std::string& message) {
  return WithAdvice(message, kWriteAdvice, std::size(kWriteAdvice));
}

std::string ReadFailureText(const std::string& message) {
  return WithAdvice(message, kReadAdvice, std::size(kReadAdvice));
}
