#include "wizard/VolumeOpener.h"

// Windows asks for elevation when the program starts, not per drive: no opener.
TVolumeOpener PlatformVolumeOpener() {
  return {};
}
