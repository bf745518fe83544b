#include "rawdisk/DestinationCheck.h"

#include "rawdisk/windows/CardVolume.h"

// The first-letter rule of DestinationOnDrive has judged drive roots already; this finds
// the card's volume under any other name as well.
bool DestinationOnVolume(const std::string& destination, const std::string& volume,
                         const TSystemTables&) {
  return DestinationOnCardVolume(Win32System(), destination, volume);
}
