// Writes the seed corpus of the libFuzzer targets from the project's own fixtures:
//   fuzz-corpus photos DIR   one file per photo: every layout cameras and editors write,
//                            grey and CMYK, baseline and progressive (picture-fuzzer)
//   fuzz-corpus cards DIR    small cards of 512-byte sectors with photos laid at sector
//                            starts among noise (carve-fuzzer)
// Every file is at most 64 KiB, the length the targets are run with.
#include "tools/fixtures/JpegEncoder.h"
#include "tools/fixtures/JpegFactory.h"
#include "tools/fixtures/JpegSegments.h"
#include "tools/fixtures/SyntheticPicture.h"
#include "tools/fixtures/VolumeImage.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace fixtures;

constexpr size_t kMaxLength = 65536;
constexpr int kSectorSize = 512;

struct TNamedBytes {
  std::string Name;
  std::vector<uint8_t> Bytes;
};

std::vector<TNamedBytes> Photos() {
  std::vector<TNamedBytes> photos;
  unsigned seed = 1;
  for (TJpegKind kind : AllJpegKinds)
    for (auto [width, height] : {std::pair{32, 24}, std::pair{96, 64}})
      photos.push_back({std::string(JpegKindName(kind)) + "-" + std::to_string(width) + ".jpg",
                        MakeJpeg({kind, width, height, seed++, 80})});
  const std::pair<const char*, TEncodeOptions> colours[] = {
      {"grey", {.Quality = 80, .Colour = TJpegColour::Grayscale}},
      {"grey-progressive", {.Quality = 80, .Progressive = true, .Colour = TJpegColour::Grayscale}},
      {"cmyk", {.Quality = 80, .Colour = TJpegColour::Cmyk}},
      {"cmyk-progressive", {.Quality = 80, .Progressive = true, .Colour = TJpegColour::Cmyk}},
  };
  for (const auto& [name, options] : colours)
    photos.push_back(
        {std::string(name) + ".jpg", EncodeJpeg(MakePicture(48, 40, seed++), options)});
  // A header claiming far more than a page may decode: refused before any buffer.
  photos.push_back(
      {"giant-claim.jpg", WithClaimedSize(MakeJpeg({TJpegKind::Progressive, 32, 24, seed++, 80}),
                                          13300, 13300, true)});
  return photos;
}

// Two photos after the card's first sector, the second right after the first's last sector.
std::vector<TNamedBytes> Cards(const std::vector<TNamedBytes>& photos) {
  std::vector<TNamedBytes> cards;
  for (size_t i = 0; i + 1 < photos.size(); i += 2) {
    const std::vector<uint8_t>& first = photos[i].Bytes;
    const std::vector<uint8_t>& second = photos[i + 1].Bytes;
    const int64_t firstSectors = (int64_t(first.size()) + kSectorSize - 1) / kSectorSize;
    const int64_t secondSectors = (int64_t(second.size()) + kSectorSize - 1) / kSectorSize;
    TVolumeImageBuilder card((2 + firstSectors + secondSectors) * kSectorSize, kSectorSize);
    card.Fill(0, card.Size(), TFillPattern::Noise, unsigned(i) + 1);
    card.PlaceAtSector(1, first);
    card.PlaceAtSector(1 + firstSectors, second);
    cards.push_back({"card-" + std::to_string(i / 2) + ".img", card.Bytes()});
  }
  return cards;
}

void WriteAll(const std::filesystem::path& folder, const std::vector<TNamedBytes>& files) {
  std::filesystem::create_directories(folder);
  for (const TNamedBytes& file : files) {
    if (file.Bytes.size() > kMaxLength) continue;
    std::ofstream out(folder / file.Name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.Bytes.data()), std::streamsize(file.Bytes.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + (folder / file.Name).string());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 3 ? argv[1] : "";
  try {
    if (mode == "photos")
      WriteAll(argv[2], Photos());
    else if (mode == "cards")
      WriteAll(argv[2], Cards(Photos()));
    else {
      std::cerr << "usage: " << argv[0] << " photos DIR | cards DIR\n";
      return 2;
    }
  } catch (const std::exception& error) {
    std::cerr << argv[0] << ": " << error.what() << '\n';
    return 1;
  }
  return 0;
}
