#include "scanner/PhotoRecovery.h"

#include <algorithm>

#include "scanner/FileIO.h"
#include "scanner/PlatformFiles.h"
#include "scanner/StoredPhoto.h"

namespace {

std::string NumberedName(const std::string& destination, size_t index, int copy) {
  std::string name = destination + kPathSeparator + "RECOVEREDPHOTO" + std::to_string(index);
  if (copy > 1) name += " (" + std::to_string(copy) + ")";
  return name + ".jpg";
}

struct TPhotoBytes {
  TBuffData Bytes;
  bool Whole = false;
};

bool StartsWith(const TBuffData& bytes, const TBuffData& prefix) {
  return prefix.size() <= bytes.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// The find's bytes. One that was not stored whole is read again from the card, which must
// still hold what was stored of it; when that fails too, the temporary file gives what it
// holds.
TPhotoBytes PhotoBytes(const TRecoveredFile& find, TMessagePump& pump, const TCardReader* card) {
  if (find.Stored) {
    TBuffData stored = ReadStoredPhoto(find.FileName, pump);
    const bool whole = stored.size() == find.Size;
    return {std::move(stored), whole};
  }
  TBuffData kept;
  try {
    kept = ReadStoredPhoto(find.FileName, pump);
  } catch (const EFileError&) {
  }
  TBuffData fromCard;
  if (card != nullptr && card->ReadFind(find, fromCard) && StartsWith(fromCard, kept)) {
    return {std::move(fromCard), true};
  }
  return {std::move(kept), false};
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
std::string WriteHiddenCopy(const std::string& destination, size_t index, const TBuffData& photo) {
  const std::string stem =
      destination + kPathSeparator + ".RECOVEREDPHOTO" + std::to_string(index) + ".jpg.";
  std::string hidden;
  ThrowUnlessOk(WriteNewUniqueFile(stem, photo.data(), photo.size(), hidden), "write",
                NumberedName(destination, index, 1));
  return hidden;
}

// Gives `hidden` the name `target` unless that name is taken; false when it is.
bool TakeFreeName(const std::string& hidden, const std::string& target) {
  const TFileStatus renamed = RenameWithoutReplacing(hidden, target);
  if (renamed.NameTaken) return false;
  ThrowUnlessOk(renamed, "write", target);
  return true;
}

std::string Publish(const std::string& hidden, const std::string& destination, size_t index,
                    const TBuffData& photo) {
  for (int copy = 1;; ++copy) {
    const std::string target = NumberedName(destination, index, copy);
    if (TakeFreeName(hidden, target)) return target;
    if (SameBytes(target, photo)) {
      ThrowUnlessOk(RenameReplacing(hidden, target), "write", target);
      return target;
    }
  }
}

}  // namespace

bool ProveFolderWritable(const std::string& folder, std::string* reason) {
  TFileStatus status;
  if (folder.empty()) {
    status.Reason = "no folder given";
  } else {
    std::string probe = folder + kPathSeparator + "check.DAT";
    status = CreateNewFile(probe);
    if (status.NameTaken) status = WriteNewUniqueFile(probe + ".", nullptr, 0, probe);
    if (status.Ok()) RemoveFile(probe);
  }
  if (reason) *reason = status.Reason;
  return status.Ok();
}

void SyncFolder(const std::string& folder) {
  ThrowUnlessOk(FlushFolder(folder), "write to", folder);
}

std::string RecoveredPhotoName(const std::string& destination, size_t index) {
  return NumberedName(destination, index, 1);
}

TRecoveredPhoto RecoverPhoto(const TRecoveredFile& find, size_t index,
                             const std::string& destination, TMessagePump& pump,
                             const TCardReader* card) {
  const TPhotoBytes bytes = PhotoBytes(find, pump, card);
  const TBuffData& photo = bytes.Bytes;
  const std::string hidden = WriteHiddenCopy(destination, index, photo);
  try {
    TRecoveredPhoto recovered;
    recovered.Path = Publish(hidden, destination, index, photo);
    // Unreadable sectors stay damage whatever was read; a find read whole from the card is
    // whole even when its temporary file was not.
    if (find.Damage == TFindDamage::UnreadableSectors) {
      recovered.Damage = find.Damage;
    } else if (!bytes.Whole) {
      recovered.Damage = TFindDamage::NotStoredWhole;
    } else if (find.Damage == TFindDamage::BrokenOff ||
               find.Damage == TFindDamage::RestUnreadable) {
      recovered.Damage = find.Damage;
    }
    // A photo that breaks off is still written byte for byte as it lay on the card.
    recovered.Whole = recovered.Damage == TFindDamage::None ||
                      recovered.Damage == TFindDamage::BrokenOff ||
                      recovered.Damage == TFindDamage::RestUnreadable;
    recovered.Pieces = find.Pieces;
    return recovered;
  } catch (...) {
    RemoveFile(hidden);
    throw;
  }
}

namespace {

TRecoverySummary WriteTickedFinds(const TRecoveredFiles& finds, const std::string& destination,
                                  TProgressBar& progress, TRecoveringList& list, TMessagePump& pump,
                                  const TCardReader* card) {
  TRecoverySummary summary;
  progress.SetMin(0);
  progress.SetMax(static_cast<int32_t>(finds.size() - 1));
  for (size_t index = 0; index < finds.size(); ++index) {
    pump.LetPendingMessagesRun();
    progress.SetPosition(static_cast<int32_t>(index));
    if (!finds[index].Selected) continue;
    const TRecoveredPhoto photo = RecoverPhoto(finds[index], index, destination, pump, card);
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
                                 TProgressBar& progress, TRecoveringList& list, TMessagePump& pump,
                                 const TCardReader* card) {
  if (finds.empty()) return {};
  TRecoverySummary summary;
  try {
    summary = WriteTickedFinds(finds, destination, progress, list, pump, card);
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
