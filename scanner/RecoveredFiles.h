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
  BrokenOff,          // its data stops being the photo's part way, and no piece that
                      // carries it on was found: it is kept as the walk found it, up to
                      // where another photo or another photo's piece begins
  RestUnreadable,     // it breaks off, and sectors the card could not read lie where the
                      // rest of it would be: the rest may be there, lost with them
};

// One run of a find's bytes on the card.
struct TPiece {
  int64_t Offset = 0;
  int64_t Length = 0;
  bool operator==(const TPiece&) const = default;
};

struct TRecoveredFile {
  std::string FileName;   // the find's temporary file, exactly as its name was built
  bool Selected = false;  // the user's tick for recovery
  int64_t Offset = 0;     // byte offset of the find on the volume
  uint32_t Size = 0;      // the find's length in bytes
  bool Stored = false;    // the temporary file holds all Size bytes
  TFindDamage Damage = TFindDamage::None;
  int64_t UnreadableSectors = 0;  // of the card's sectors it lies on
  // A photo that the card held in several places, put together in this order; empty when
  // it lay in one run, Size bytes from Offset.
  std::vector<TPiece> Pieces{};
};

// The damage in a few words for a list row: "unreadable sectors", "not stored whole".
inline const char* DamageText(TFindDamage damage) {
  switch (damage) {
    case TFindDamage::UnreadableSectors:
      return "unreadable sectors";
    case TFindDamage::NotStoredWhole:
      return "not stored whole";
    case TFindDamage::BrokenOff:
      return "breaks off part way";
    case TFindDamage::RestUnreadable:
      return "the rest lies on unreadable sectors";
    case TFindDamage::None:
      break;
  }
  return "";
}

// "put together from 3 pieces" for a find made of pieces; empty for one that lay in one run.
inline std::string PiecesText(const std::vector<TPiece>& pieces) {
  if (pieces.size() < 2) return {};
  return "put together from " + std::to_string(pieces.size()) + " pieces";
}

// In the order of the finds; a find's position is its find index.
using TRecoveredFiles = std::vector<TRecoveredFile>;
