#pragma once
// A card image for the benchmarks: noise with large photos laid into it.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fixtures {

// Writes a card of `totalBytes` of noise holding photos of 1 to 4 MB (eight distinct ones,
// repeated), each at a sector start and followed by `gapBytes` of noise, until about
// `photoBytes` of photos are laid. Returns the number of photos laid.
size_t WritePhotoCard(const std::string& path, int64_t totalBytes, int64_t photoBytes,
                      int64_t gapBytes);

}  // namespace fixtures
