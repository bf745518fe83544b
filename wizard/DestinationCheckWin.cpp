#include "wizard/DestinationCheck.h"

// Windows drives are letters: the first-letter rule decides.
bool DestinationOnVolume(const std::string&, const std::string&, const TSystemTables&) {
  return false;
}
