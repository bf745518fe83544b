#pragma once
// The found-photo record and array that the scanner hands to the wizard.

#include <cstdint>
#include <string>
#include <vector>

// Why a find is not kept as it lay on the card.
enum class TFindDamage : uint8_t {
  None,
  UnreadableSectors,  // sectors of the card inside it could not be read: zeros stand there
  NotStoredWhole,     // its temporary file holds fewer than its Size bytes
};

struct TRecoveredFile {
  std::string FileName;   // the find's temporary file, exactly as its name was built
  bool Selected = false;  // the user's tick for recovery
  int64_t Offset = 0;     // byte offset of the find on the volume
  uint32_t Size = 0;      // the find's length in bytes
  bool Stored = false;    // the temporary file holds all Size bytes
  TFindDamage Damage = TFindDamage::None;
  int64_t UnreadableSectors = 0;  // of the card's sectors it lies on
};

// The damage in a few words for a list row: "unreadable sectors", "not stored whole".
inline const char* DamageText(TFindDamage damage) {
  switch (damage) {
    case TFindDamage::UnreadableSectors:
      return "unreadable sectors";
    case TFindDamage::NotStoredWhole:
      return "not stored whole";
    case TFindDamage::None:
      break;
  }
  return "";
}

// In the order of the finds; a find's position is its find index.
using TRecoveredFiles = std::vector<TRecoveredFile>;
