/*
 * Builds the benchmark card images. Eight distinct photos are made first, then laid in turn from
 * sector 64 over a volume image filled with seeded noise, and the image is written to the path.
 * CameraLikeKinds and WritePhotoCard only choose the layouts passed in.
 */
#include "tests/support/PhotoCard.h"

#include <vector>

#include "tools/fixtures/JpegFactory.h"
#include "tools/fixtures/VolumeImage.h"

namespace fixtures {

TPhotoCard BuildPhotoCard(const std::string& path, int64_t totalBytes, int64_t photoBytes,
                          int64_t gapBytes, const std::vector<TJpegKind>& kinds) {
  constexpr int kSector = 512;
  TPhotoCard card;
  for (unsigned seed = 1; seed <= 8; ++seed) {
    const TJpegKind kind = kinds[(seed - 1) % kinds.size()];
    // Seeds 1 to 8 ask for minimum sizes of 2, 3, 4, 1, 2, 3, 4 and 1 MB, from (1 + seed % 4) <<
    // 20.
    card.Photos.push_back(MakeJpegAtLeast((1 + seed % 4) << 20, seed, kind));
    card.Kinds.push_back(kind);
  }
  TVolumeImageBuilder image(totalBytes, kSector);
  image.Fill(0, totalBytes, TFillPattern::Noise, 9);
  int64_t laid = 0;
  int64_t sector = 64;
  // Stops only once the laid bytes reach photoBytes, so the last photo may overshoot the budget; a
  // budget of zero or less lays none.
  for (size_t count = 0; laid < photoBytes; ++count) {
    const size_t index = count % card.Photos.size();
    const std::vector<uint8_t>& photo = card.Photos[index];
    card.Laid.emplace_back(image.PlaceAtSector(sector, photo), index);
    laid += static_cast<int64_t>(photo.size());
    // Skips the photo plus at least gapBytes. A 1,048,600-byte photo with a 4,096-byte gap gives
    // 1,052,696 / 512 + 1 = 2,057 sectors.
    sector += (static_cast<int64_t>(photo.size()) + gapBytes) / kSector + 1;
  }
  image.WriteTo(path);
  return card;
}

const std::vector<TJpegKind>& CameraLikeKinds() {
  static const std::vector<TJpegKind> kinds = {
      TJpegKind::ExifWithThumbnail,
      TJpegKind::ExifWithThumbnail,
      TJpegKind::MultiPicture,
      TJpegKind::ExifWithThumbnail,
      TJpegKind::Jfif,
      TJpegKind::ExifWithThumbnail,
      TJpegKind::DqtFirst,
      TJpegKind::ExifWithThumbnail,
  };
  return kinds;
}

size_t WritePhotoCard(const std::string& path, int64_t totalBytes, int64_t photoBytes,
                      int64_t gapBytes) {
  return BuildPhotoCard(path, totalBytes, photoBytes, gapBytes, {TJpegKind::Jfif}).Laid.size();
}

}  // namespace fixtures
