#pragma once
// A deterministic RGB picture to feed the JPEG encoder: gradients, shapes and noise chosen
// from a seed, so that photos of different seeds differ in content, colour and size.

#include <cstdint>
#include <vector>

namespace fixtures {

struct TRgbPicture {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Pixels;  // Width * Height * 3 bytes, row after row, R G B
};

// NoiseAmplitude 0 gives smooth pictures that compress well; 128 gives pictures that hardly
// compress, used to make large photos quickly.
TRgbPicture MakePicture(int width, int height, unsigned seed, int noiseAmplitude = 12);

}  // namespace fixtures
