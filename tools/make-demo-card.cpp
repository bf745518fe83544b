// Helper of scripts/make-demo-card.sh, which builds the demo card's FAT image with mtools.
//   diruruzuz-make-demo-card photos DIR    writes the demo photos into DIR and prints the
//                                          names of those to delete, one a line
//   diruruzuz-make-demo-card manifest IMG  prints where each photo lies in the image;
//                                          fails when one is not there whole
#include "tools/fixtures/DemoCard.h"
#include "tools/fixtures/VolumeImage.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

using namespace fixtures;

void WritePhotos(const std::string& folder) {
  for (const TDemoPhoto& photo : DemoCardPhotos()) {
    const std::string path = folder + "/" + photo.Name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(photo.Bytes.data()),
              std::streamsize(photo.Bytes.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
    if (photo.Deleted) std::cout << photo.Name << '\n';
  }
}

std::vector<uint8_t> ReadImage(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return {std::istreambuf_iterator<char>(in), {}};
}

void PrintManifest(const std::string& imagePath) {
  const std::vector<uint8_t> image = ReadImage(imagePath);
  std::cout << "# Photos of the demo card image: path on the card, byte offset in the image,\n"
               "# size in bytes, whether the file was deleted, layout. Tab-separated.\n";
  for (const TDemoPhoto& photo : DemoCardPhotos()) {
    const std::optional<int64_t> offset = FindAtSectorStart(image, photo.Bytes, DemoCardSectorSize);
    if (!offset)
      throw std::runtime_error(photo.Name + " does not lie whole at a sector start in " +
                               imagePath);
    std::cout << DemoCardFolder << '/' << photo.Name << '\t' << *offset << '\t'
              << photo.Bytes.size() << '\t' << (photo.Deleted ? "deleted" : "live") << '\t'
              << JpegKindName(photo.Kind) << '\n';
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 3 ? argv[1] : "";
  try {
    if (mode == "photos")
      WritePhotos(argv[2]);
    else if (mode == "manifest")
      PrintManifest(argv[2]);
    else {
      std::cerr << "usage: " << argv[0] << " photos DIR | manifest IMAGE\n";
      return 2;
    }
  } catch (const std::exception& error) {
    std::cerr << argv[0] << ": " << error.what() << '\n';
    return 1;
  }
  return std::cout.flush() ? 0 : 1;
}
