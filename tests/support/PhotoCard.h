#pragma once
// A card image for the benchmarks: noise with large photos laid into it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/fixtures/JpegFactory.h"

namespace fixtures {

struct TPhotoCard {
  std::vector<std::vector<uint8_t>> Photos;      // the distinct photos
  std::vector<TJpegKind> Kinds;                  // the layout of each
  std::vector<std::pair<int64_t, size_t>> Laid;  // byte offset on the card, index in Photos
};

// Writes a card of `totalBytes` of noise holding photos of 1 to 4 MB (eight distinct ones,
// repeated), each at a sector start and followed by `gapBytes` of noise, until about
// `photoBytes` of photos are laid. The distinct photos take the layouts of `kinds` in turn.
TPhotoCard BuildPhotoCard(const std::string& path, int64_t totalBytes, int64_t photoBytes,
                          int64_t gapBytes, const std::vector<TJpegKind>& kinds);

// As a camera writes them: most photos Exif with a thumbnail, one in eight a multi-picture
// file with a preview after its EOI, one in eight starting with a table.
const std::vector<TJpegKind>& CameraLikeKinds();

// A card of plain JFIF photos; the number of photos laid.
size_t WritePhotoCard(const std::string& path, int64_t totalBytes, int64_t photoBytes,
                      int64_t gapBytes);

}  // namespace fixtures
