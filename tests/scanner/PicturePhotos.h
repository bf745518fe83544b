#pragma once
// Photos of the picture kinds that make joins hard, for the tests that cut them and put them
// together again.

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "tools/fixtures/JpegFactory.h"
#include "tools/fixtures/PictureKinds.h"

namespace picturephotos {

using TBytes = std::vector<uint8_t>;

inline constexpr int kWidth = 640;
inline constexpr int kHeight = 480;

// A 640x480 photo at quality 90, with a restart marker every MCU or none.
inline TBytes PhotoOf(fixtures::TPictureKind kind, unsigned seed, bool restarts) {
  const fixtures::TJpegKind layout =
      restarts ? fixtures::TJpegKind::RestartMarkers : fixtures::TJpegKind::Jfif;
  return fixtures::MakeJpegOf(fixtures::MakePictureOfKind(kind, kWidth, kHeight, seed),
                              {layout, kWidth, kHeight, seed, 90});
}

// The first byte of the entropy-coded data: after the SOS segment.
inline size_t ScanData(const TBytes& photo) {
  for (size_t at = 2; at + 3 < photo.size(); ++at) {
    if (photo[at] == 0xFF && photo[at + 1] == 0xDA)
      return at + 2 + (photo[at + 2] << 8 | photo[at + 3]);
  }
  ADD_FAILURE() << "no SOS";
  return photo.size();
}

// The restart markers from the photo's byte `from` on, in order: where each begins, and its
// number (0 to 7).
inline std::vector<std::pair<size_t, int>> RestartsFrom(const TBytes& photo, size_t from) {
  std::vector<std::pair<size_t, int>> restarts;
  for (size_t at = from; at + 1 < photo.size(); ++at) {
    if (photo[at] == 0xFF && photo[at + 1] >= 0xD0 && photo[at + 1] <= 0xD7)
      restarts.push_back({at, photo[at + 1] - 0xD0});
  }
  return restarts;
}

}  // namespace picturephotos
