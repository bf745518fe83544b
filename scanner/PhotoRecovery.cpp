#include "scanner/PhotoRecovery.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "scanner/FileIO.h"
#include "scanner/StoredPhoto.h"
#include "scanner/TempFolder.h"

namespace {

std::string NumberedName(const std::string& destination, size_t index, int copy) {
  std::string name = destination + kPathSeparator + "RECOVEREDPHOTO" + std::to_string(index);
  if (copy > 1) name += " (" + std::to_string(copy) + ")";
  return name + ".jpg";
}

// The find's bytes; a temporary file that was never stored whole gives what it holds.
TBuffData PhotoBytes(const TRecoveredFile& find, TMessagePump& pump) {
  if (find.Stored) return ReadStoredPhoto(find.FileName, pump);
  try {
    return ReadStoredPhoto(find.FileName, pump);
  } catch (const EFileError&) {
    return {};
  }
}

bool SameBytes(const std::string& path, const TBuffData& photo) {
  try {
    return ReadWholeFile(path) == photo;
  } catch (const EFileError&) {
    return false;
  }
}

// Writes the photo into a new hidden file beside its final name: a full disk shows up
// here, before any name is taken.
std::string WriteHiddenCopy(const std::string& destination, size_t index,
                            const TBuffData& photo) {
  std::string hidden = destination + kPathSeparator + ".RECOVEREDPHOTO" +
                       std::to_string(index) + ".jpg.XXXXXX";
  const int descriptor = ::mkstemp(hidden.data());
  if (descriptor < 0) {
    throw EFileError(FileErrorText("write", NumberedName(destination, index, 1), errno));
  }
  const bool written =
      WriteAll(descriptor, photo.data(), photo.size()) && ::fchmod(descriptor, 0644) == 0;
  const int error = errno;
  if (::close(descriptor) != 0 || !written) {
    ::unlink(hidden.c_str());
    throw EFileError(FileErrorText("write", NumberedName(destination, index, 1),
                                   written ? errno : error));
  }
  return hidden;
}

// Gives `hidden` the name `target` unless that name is taken; false when it is.
bool TakeFreeName(const std::string& hidden, const std::string& target) {
  if (::renameat2(AT_FDCWD, hidden.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    throw EFileError(FileErrorText("write", target, errno));
  }
  // The destination's file system cannot refuse a replacing rename: look first.
  struct stat status {};
  if (::lstat(target.c_str(), &status) == 0) return false;
  if (::rename(hidden.c_str(), target.c_str()) != 0) {
    throw EFileError(FileErrorText("write", target, errno));
  }
  return true;
}

std::string Publish(const std::string& hidden, const std::string& destination, size_t index,
                    const TBuffData& photo) {
  for (int copy = 1;; ++copy) {
    const std::string target = NumberedName(destination, index, copy);
    if (TakeFreeName(hidden, target)) return target;
    if (SameBytes(target, photo)) {
      if (::rename(hidden.c_str(), target.c_str()) != 0) {
        throw EFileError(FileErrorText("write", target, errno));
      }
      return target;
    }
  }
}

}  // namespace

bool ProveFolderWritable(const std::string& folder) {
  if (folder.empty()) {
    errno = ENOENT;
    return false;
  }
  std::string probe = folder + kPathSeparator + "check.DAT";
  int descriptor = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0 && errno == EEXIST) {
    probe = folder + kPathSeparator + "check.DAT.XXXXXX";
    descriptor = ::mkstemp(probe.data());
  }
  if (descriptor < 0) return false;
  ::close(descriptor);
  ::unlink(probe.c_str());
  return true;
}

void SyncFolder(const std::string& folder) {
  const int descriptor = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) throw EFileError(FileErrorText("write to", folder, errno));
  const bool synced = ::syncfs(descriptor) == 0;
  const int error = errno;
  ::close(descriptor);
  if (!synced) throw EFileError(FileErrorText("write to", folder, error));
}

std::string RecoveredPhotoName(const std::string& destination, size_t index) {
  return NumberedName(destination, index, 1);
}

TRecoveredPhoto RecoverPhoto(const TRecoveredFile& find, size_t index,
                             const std::string& destination, TMessagePump& pump) {
  const TBuffData photo = PhotoBytes(find, pump);
  const std::string hidden = WriteHiddenCopy(destination, index, photo);
  try {
    TRecoveredPhoto recovered;
    recovered.Path = Publish(hidden, destination, index, photo);
    if (find.Damage != TFindDamage::None) {
      recovered.Damage = find.Damage;
    } else if (!find.Stored || photo.size() != find.Size) {
      recovered.Damage = TFindDamage::NotStoredWhole;
    }
    recovered.Whole = recovered.Damage == TFindDamage::None;
    return recovered;
  } catch (...) {
    ::unlink(hidden.c_str());
    throw;
  }
}

namespace {

TRecoverySummary WriteTickedFinds(const TRecoveredFiles& finds, const std::string& destination,
                                  TProgressBar& progress, TRecoveringList& list,
                                  TMessagePump& pump) {
  TRecoverySummary summary;
  progress.SetMin(0);
  progress.SetMax(static_cast<int32_t>(finds.size() - 1));
  for (size_t index = 0; index < finds.size(); ++index) {
    pump.LetPendingMessagesRun();
    progress.SetPosition(static_cast<int32_t>(index));
    if (!finds[index].Selected) continue;
    const TRecoveredPhoto photo = RecoverPhoto(finds[index], index, destination, pump);
    ++summary.Written;
    if (photo.Damage == TFindDamage::NotStoredWhole) ++summary.Incomplete;
    if (photo.Damage == TFindDamage::UnreadableSectors) ++summary.Unreadable;
    list.AddRow(index, photo);
    list.ScrollToLastRow();
  }
  return summary;
}

}  // namespace

// What is written is on the disk before the recovery says it is done, so that a card
// reader or stick pulled out then loses nothing; after a failure, what was written before
// it is put there too.
TRecoverySummary RecoverSelected(const TRecoveredFiles& finds, const std::string& destination,
                                 TProgressBar& progress, TRecoveringList& list,
                                 TMessagePump& pump) {
  if (finds.empty()) return {};
  TRecoverySummary summary;
  try {
    summary = WriteTickedFinds(finds, destination, progress, list, pump);
  } catch (const EFileError&) {
    try {
      SyncFolder(destination);
    } catch (const EFileError&) {
      // The first failure is the one to report.
    }
    throw;
  }
  if (summary.Written > 0) SyncFolder(destination);
  return summary;
}
