// The store's and the recovery writer's file operations on Windows, on the ANSI Win32 file
// calls. Every file written is flushed to its disk before it is closed, since Windows gives
// an ordinary program no way to flush a whole file system. Built only for Windows.

#include <windows.h>

#include <algorithm>
#include <string>

#include "scanner/PlatformFiles.h"

const char kPathSeparator = '\\';

namespace {

// The most one WriteFile or ReadFile call is asked to move.
constexpr DWORD kChunk = 1 << 24;

std::string SystemMessage(DWORD error) {
  char text[512];
  DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, text, sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                        text[length - 1] == ' ' || text[length - 1] == '.'))
    --length;
  return length > 0 ? std::string(text, length) : "system error " + std::to_string(error);
}

TFileStatus Failed(DWORD error) {
  TFileStatus status;
  status.Reason = SystemMessage(error);
  status.NameTaken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
  return status;
}

TFileStatus FailedNow() {
  return Failed(::GetLastError());
}

HANDLE OpenForWriting(const std::string& path, DWORD disposition) {
  return ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// Writes all `size` bytes; false with the last error set when it cannot.
bool WriteAll(HANDLE file, const uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(size - done, kChunk));
    DWORD written = 0;
    if (!::WriteFile(file, data + done, piece, &written, nullptr)) return false;
    if (written == 0) {
      ::SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    done += written;
  }
  return true;
}

// Writes, puts the bytes on the disk and closes; the first failure is the one reported.
TFileStatus WriteFlushAndClose(HANDLE file, const uint8_t* data, size_t size) {
  const bool written = WriteAll(file, data, size) && ::FlushFileBuffers(file);
  const DWORD error = ::GetLastError();
  const bool closed = ::CloseHandle(file) != FALSE;
  if (!written) return Failed(error);
  if (!closed) return FailedNow();
  return {};
}

// A name for a new file under `stem` that no file has yet: the process, the clock and a
// counter, tried until one is free.
std::string UniqueName(const std::string& stem, unsigned attempt) {
  return stem + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(::GetTickCount()) +
         "-" + std::to_string(attempt);
}

}  // namespace

// What had the name is removed and the file made anew, so that a hard link to someone
// else's file is never written through.
TFileStatus WriteWholeFile(const std::string& path, const uint8_t* data, size_t size) {
  ::DeleteFileA(path.c_str());
  const HANDLE file = OpenForWriting(path, CREATE_NEW);
  if (file == INVALID_HANDLE_VALUE) return FailedNow();
  return WriteFlushAndClose(file, data, size);
}

TFileStatus ReadWholeFile(const std::string& path, TBuffData& bytes) {
  const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FailedNow();
  // Sized once from the file's size, a byte over so that a file that grew is read whole too:
  // grown chunk by chunk, the buffer moved every photo's bytes over and over.
  LARGE_INTEGER expected{};
  if (::GetFileSizeEx(file, &expected)) bytes.resize(static_cast<size_t>(expected.QuadPart) + 1);
  size_t done = 0;
  bool read = true;
  for (;;) {
    if (bytes.size() == done) bytes.resize(done + kChunk);
    const DWORD wanted = static_cast<DWORD>(std::min<size_t>(kChunk, bytes.size() - done));
    DWORD got = 0;
    if (!::ReadFile(file, bytes.data() + done, wanted, &got, nullptr)) {
      read = false;
      break;
    }
    if (got == 0) break;
    done += got;
  }
  const DWORD error = ::GetLastError();
  ::CloseHandle(file);
  if (!read) return Failed(error);
  bytes.resize(done);
  // Room over the file's size is given back only when a chunk was added: a caller that
  // keeps many small files read this way would otherwise hold a chunk and more for each.
  if (bytes.capacity() > done + 1) bytes.shrink_to_fit();
  return {};
}

TFileStatus CreateNewFile(const std::string& path) {
  const HANDLE file = OpenForWriting(path, CREATE_NEW);
  if (file == INVALID_HANDLE_VALUE) return FailedNow();
  ::CloseHandle(file);
  return {};
}

TFileStatus WriteNewUniqueFile(const std::string& stem, const uint8_t* data, size_t size,
                               std::string& path) {
  constexpr unsigned kAttempts = 100;
  for (unsigned attempt = 0; attempt < kAttempts; ++attempt) {
    const std::string name = UniqueName(stem, attempt);
    const HANDLE file = OpenForWriting(name, CREATE_NEW);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      return Failed(error);
    }
    const TFileStatus status = WriteFlushAndClose(file, data, size);
    if (!status.Ok()) {
      ::DeleteFileA(name.c_str());
      return status;
    }
    path = name;
    return {};
  }
  return Failed(ERROR_FILE_EXISTS);
}

// MoveFileExA without MOVEFILE_REPLACE_EXISTING refuses a name that a file has. Windows 95,
// 98 and ME lack MoveFileExA; their MoveFileA never replaces either.
TFileStatus RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return {};
  if (::GetLastError() != ERROR_CALL_NOT_IMPLEMENTED) return FailedNow();
  if (::MoveFileA(from.c_str(), to.c_str())) return {};
  return FailedNow();
}

TFileStatus RenameReplacing(const std::string& from, const std::string& to) {
  if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return {};
  if (::GetLastError() != ERROR_CALL_NOT_IMPLEMENTED) return FailedNow();
  // Windows 9x: the old file goes first; its bytes are the same as the new file's.
  if (!::DeleteFileA(to.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND) return FailedNow();
  if (::MoveFileA(from.c_str(), to.c_str())) return {};
  return FailedNow();
}

TFileStatus RemoveFile(const std::string& path) {
  if (!::DeleteFileA(path.c_str())) return FailedNow();
  return {};
}

// Every file was flushed before it was closed and every rename written through, so what
// is left is to make sure that the folder is there to hold them.
TFileStatus FlushFolder(const std::string& folder) {
  const DWORD attributes = ::GetFileAttributesA(folder.empty() ? "." : folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FailedNow();
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return Failed(ERROR_DIRECTORY);
  return {};
}

// Windows has no file-size limit signal: a write beyond what the disk takes fails as it is.
void TreatFileSizeLimitAsWriteError() {}
