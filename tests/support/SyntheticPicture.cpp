/*
 * Paints a picture from a seed. One Mersenne Twister draws a base hue, two gradient colours and
 * three to eight rectangles or ellipses. Each pixel then gets the vertical gradient, the colour of
 * the last shape covering it, and noise. Every value comes from that one generator in a fixed
 * order, so the same seed, size and amplitude always give the same pixels, and reordering any draw
 * changes every picture.
 */
#include "tests/support/SyntheticPicture.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace fixtures {
namespace {

struct TColour {
    int R, G, B;
};

// A hue on the colour wheel, 0..359, at full saturation and the given brightness.
TColour ColourFromHue(int hue, int brightness)
{
    // Six 60-degree sectors each ramp one channel. Hue 90 at brightness 200 is sector 1 with
    // rising 100 and falling 100, giving {100, 200, 0}.
    const int sector = (hue / 60) % 6;
    const int rising = (hue % 60) * brightness / 60;
    const int falling = brightness - rising;
    switch (sector) {
    case 0: return {brightness, rising, 0};
    case 1: return {falling, brightness, 0};
    case 2: return {0, brightness, rising};
    case 3: return {0, falling, brightness};
    case 4: return {rising, 0, brightness};
    default: return {brightness, 0, falling};
    }
}

// std::uniform_int_distribution differs between standard libraries; this does not.
int Draw(std::mt19937& random, int low, int high)
{
    // Includes both ends: Draw(3, 8) takes random() % 6, which is 0..5, and adds 3.
    return low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
}

uint8_t Clamp(int value)
{
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

struct TShape {
    bool Round;
    int X, Y, HalfWidth, HalfHeight;
    TColour Colour;

    bool Covers(int x, int y) const
    {
        const long dx = x - X;
        const long dy = y - Y;
        if (!Round)
            return std::labs(dx) <= HalfWidth && std::labs(dy) <= HalfHeight;
        // The ellipse test dx²/a² + dy²/b² ≤ 1, multiplied through by a²b² so that it stays in
        // integers.
        return dx * dx * HalfHeight * HalfHeight + dy * dy * HalfWidth * HalfWidth
            <= long(HalfWidth) * HalfWidth * HalfHeight * HalfHeight;
    }
};

std::vector<TShape> DrawShapes(std::mt19937& random, int width, int height, int baseHue)
{
    std::vector<TShape> shapes(Draw(random, 3, 8));
    for (TShape& shape : shapes) {
        shape.Round = random() % 2 == 0;
        shape.X = Draw(random, 0, width - 1);
        shape.Y = Draw(random, 0, height - 1);
        shape.HalfWidth = Draw(random, 1, std::max(1, width / 4));
        shape.HalfHeight = Draw(random, 1, std::max(1, height / 4));
        shape.Colour = ColourFromHue((baseHue + Draw(random, 90, 270)) % 360, Draw(random, 80, 255));
    }
    return shapes;
}

}  // namespace

TRgbPicture MakePicture(int width, int height, unsigned seed, int noiseAmplitude)
{
    std::mt19937 random(seed * 2654435761u + 12345u);
    const int baseHue = Draw(random, 0, 359);
    const TColour top = ColourFromHue(baseHue, Draw(random, 150, 255));
    const TColour bottom = ColourFromHue((baseHue + 40) % 360, Draw(random, 30, 120));
    const std::vector<TShape> shapes = DrawShapes(random, width, height, baseHue);

    TRgbPicture picture{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
    uint8_t* pixel = picture.Pixels.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Sky-like vertical gradient with a slight horizontal tilt.
            const int along = height > 1 ? (y * 256) / height : 0;
            const int tilt = width > 1 ? (x * 32) / width : 0;
            // along runs 0..255 down the picture and blends top into bottom; y = 50 of 100 gives
            // 128, which is halfway. tilt adds up to 31 to every channel toward the right edge.
            TColour colour{top.R + (bottom.R - top.R) * along / 256 + tilt,
                           top.G + (bottom.G - top.G) * along / 256 + tilt,
                           top.B + (bottom.B - top.B) * along / 256 + tilt};
            for (const TShape& shape : shapes)
                if (shape.Covers(x, y))
                    colour = shape.Colour;
            // Red gets the noise, green gets half of it and blue its negative. Above amplitude 64,
            // green also gets a second draw of ±64.
            const int noise = noiseAmplitude > 0 ? Draw(random, -noiseAmplitude, noiseAmplitude) : 0;
            *pixel++ = Clamp(colour.R + noise);
            *pixel++ = Clamp(colour.G + noise / 2 + (noiseAmplitude > 64 ? Draw(random, -64, 64) : 0));
            *pixel++ = Clamp(colour.B - noise);
        }
    }
    return picture;
}

}  // namespace fixtures
