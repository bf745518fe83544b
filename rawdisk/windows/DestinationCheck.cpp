#include "rawdisk/DestinationCheck.h"

// Windows drives are letters: the first-letter rule of DestinationOnDrive decides.
bool DestinationOnVolume(const std::string&, const std::string&, const TSystemTables&) {
  return false;
}
