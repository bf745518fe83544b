/*
 * Stretches an RGB picture to any width and height, ignoring its proportions. TapsFor lists, for
 * each result pixel along one axis, the first source pixel it reads and the weight of each pixel
 * from there on. StretchedPicture applies the horizontal weights into a float buffer that is the
 * result's width by the source's height. It then applies the vertical weights down that buffer
 * into the byte result.
 */
#include "wizard/StretchedPicture.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The source pixels that make one pixel of the result along one axis, with their shares.
struct TTaps {
  int First = 0;
  std::vector<float> Shares;
};

// Example of shrinking 4 pixels to 2: the scale is 2, so result pixel 0 covers [0,2) and takes
// source pixels 0 and 1 with shares 1 and 1, which normalise to 0.5 each.
std::vector<TTaps> TapsFor(int from, int to) {
  std::vector<TTaps> taps(static_cast<size_t>(to));
  const double scale = static_cast<double>(from) / to;
  for (int out = 0; out < to; ++out) {
    TTaps& tap = taps[static_cast<size_t>(out)];
    if (scale >= 1.0) {
      // Shrinking: the source pixels the result's pixel covers, each by how much it covers.
      const double begin = out * scale;
      const double end = (out + 1) * scale;
      tap.First = static_cast<int>(std::floor(begin));
      const int last = std::min(from - 1, static_cast<int>(std::ceil(end)) - 1);
      for (int source = tap.First; source <= last; ++source) {
        // Partial coverage at either end gives a fractional share; max with 0 keeps a share from
        // going negative.
        const double covered = std::min(end, source + 1.0) - std::max(begin, double(source));
        tap.Shares.push_back(static_cast<float>(std::max(0.0, covered)));
      }
    } else {
      // Growing: between the centres of the two nearest source pixels.
      const double centre = std::clamp((out + 0.5) * scale - 0.5, 0.0, from - 1.0);
      tap.First = static_cast<int>(std::floor(centre));
      const double beyond = centre - tap.First;
      tap.Shares.push_back(static_cast<float>(1.0 - beyond));
      // At the last source pixel only one share is kept, so the blend never reads past the row.
      if (tap.First + 1 < from) tap.Shares.push_back(static_cast<float>(beyond));
    }
    float total = 0;
    for (float share : tap.Shares) total += share;
    // Dividing by the sum makes the shares add to 1, so a flat colour keeps its value.
    for (float& share : tap.Shares) share /= total;
  }
  return taps;
}

}  // namespace

TThumbnail StretchedPicture(const TDecodedPicture& decoded, int width, int height) {
  TThumbnail result;
  if (decoded.Width <= 0 || decoded.Height <= 0 || width <= 0 || height <= 0) return result;
  const std::vector<TTaps> across = TapsFor(decoded.Width, width);
  const std::vector<TTaps> down = TapsFor(decoded.Height, height);
  // Across first, into rows of the result's width and the source's height.
  std::vector<float> rows(static_cast<size_t>(width) * decoded.Height * 3);
  for (int y = 0; y < decoded.Height; ++y) {
    const uint8_t* source = decoded.Rgb.data() + static_cast<size_t>(y) * decoded.Width * 3;
    float* row = rows.data() + static_cast<size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x) {
      const TTaps& tap = across[static_cast<size_t>(x)];
      for (size_t k = 0; k < tap.Shares.size(); ++k) {
        const uint8_t* pixel = source + (static_cast<size_t>(tap.First) + k) * 3;
        for (int c = 0; c < 3; ++c) row[x * 3 + c] += tap.Shares[k] * pixel[c];
      }
    }
  }
  result.Width = width;
  result.Height = height;
  result.Rgb.resize(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    const TTaps& tap = down[static_cast<size_t>(y)];
    for (int x = 0; x < width * 3; ++x) {
      float value = 0;
      for (size_t k = 0; k < tap.Shares.size(); ++k) {
        value += tap.Shares[k] * rows[(static_cast<size_t>(tap.First) + k) * width * 3 + x];
      }
      result.Rgb[static_cast<size_t>(y) * width * 3 + x] =
          static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
    }
  }
  return result;
}
