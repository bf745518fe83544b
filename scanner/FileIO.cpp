/*
 * Turns a failed file status into an EFileError naming the verb, path and reason, and wraps the
 * status-returning whole-file read so that it raises instead.
 */
#include "scanner/FileIO.h"

std::string FileErrorText(const std::string& verb, const std::string& path,
                          const std::string& reason) {
  return "Cannot " + verb + " " + path + ": " + reason;
}

void ThrowUnlessOk(const TFileStatus& status, const std::string& verb, const std::string& path) {
  if (!status.Ok()) throw EFileError(FileErrorText(verb, path, status.Reason));
}

TBuffData ReadWholeFile(const std::string& path) {
  TBuffData bytes;
  // The overload that fills `bytes` reports failure only by its status, which is checked here.
  ThrowUnlessOk(ReadWholeFile(path, bytes), "read", path);
  return bytes;
}
