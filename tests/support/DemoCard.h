#pragma once
// The photos of the demo card image: what a camera left in DCIM/100CARD, some of them
// deleted afterwards. The image itself is built by scripts/make-demo-card.sh.

#include "tests/support/JpegFactory.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

struct TDemoPhoto {
    std::string Name;  // file name in the card's photo folder, e.g. "IMG_0001.JPG"
    TJpegKind Kind;
    bool Deleted;      // deleted from the card's file system; its bytes stay in place
    std::vector<uint8_t> Bytes;
};

inline constexpr const char* DemoCardFolder = "DCIM/100CARD";
inline constexpr int DemoCardSectorSize = 512;

// Always the same photos with the same bytes, in the order they are copied to the card.
std::vector<TDemoPhoto> DemoCardPhotos();

}  // namespace fixtures
