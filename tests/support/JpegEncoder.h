#pragma once
// Encodes an RGB picture into JPEG bytes in memory with libjpeg: in colour, in grey, or in
// the inks of a CMYK photo as Adobe's programs write them.

#include "tests/support/SyntheticPicture.h"

#include <cstdint>
#include <vector>

namespace fixtures {

// One marker segment: the marker's second byte (0xE1 for APP1, 0xFE for COM...) and the
// payload that follows the two length bytes.
struct TMarkerSegment {
    uint8_t Marker = 0;
    std::vector<uint8_t> Payload;
};

// What the photo holds: three colour components (YCbCr), one grey component (the mean of
// red, green and blue), or four inks (CMYK, stored inverted with an Adobe marker, as
// Photoshop writes them: cyan, magenta and yellow carry red, green and blue, no black).
enum class TJpegColour { Rgb, Grayscale, Cmyk };

struct TEncodeOptions {
    int Quality = 85;
    bool Progressive = false;
    TJpegColour Colour = TJpegColour::Rgb;
    unsigned RestartInterval = 0;  // in MCUs; 0 writes no restart markers
    bool WriteJfifHeader = true;   // the APP0 "JFIF" segment right after SOI
    // Written in this order after SOI and the JFIF APP0 (if any), before the tables.
    std::vector<TMarkerSegment> Markers{};
};

// Throws std::runtime_error with libjpeg's message when encoding fails.
std::vector<uint8_t> EncodeJpeg(const TRgbPicture& picture, const TEncodeOptions& options);

// The bytes of a whole segment: 0xFF, the marker, the big-endian length, the payload.
std::vector<uint8_t> SegmentBytes(const TMarkerSegment& segment);

}  // namespace fixtures
