#include "tests/support/PhotoCard.h"

#include <vector>

#include "tools/fixtures/JpegFactory.h"
#include "tools/fixtures/VolumeImage.h"

namespace fixtures {

size_t WritePhotoCard(const std::string& path, int64_t totalBytes, int64_t photoBytes,
                      int64_t gapBytes) {
    constexpr int kSector = 512;
    std::vector<std::vector<uint8_t>> photos;
    for (unsigned seed = 1; seed <= 8; ++seed) {
        photos.push_back(MakeJpegAtLeast((1 + seed % 4) << 20, seed));
    }
    TVolumeImageBuilder image(totalBytes, kSector);
    image.Fill(0, totalBytes, TFillPattern::Noise, 9);
    int64_t laid = 0;
    int64_t sector = 64;
    size_t count = 0;
    for (; laid < photoBytes; ++count) {
        const std::vector<uint8_t>& photo = photos[count % photos.size()];
        image.PlaceAtSector(sector, photo);
        laid += static_cast<int64_t>(photo.size());
        sector += (static_cast<int64_t>(photo.size()) + gapBytes) / kSector + 1;
    }
    image.WriteTo(path);
    return count;
}

}  // namespace fixtures
