// libFuzzer target: any bytes as a found photo. The header is loaded from memory and from a
// temporary file in the stored form, and both are decoded at thumbnail scale within a
// page's memory budget, as the photo page shows them. Both roads must agree: the same
// header, the same pixels or the same refusal; a decoded picture has the pixels its size
// says; and the page gets all its memory back once the pictures are dropped.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "picture/JPEGImage.h"
#include "picture/PageMemory.h"
#include "picture/PhotoPage.h"
#include "tools/fixtures/StoredFile.h"

namespace {

constexpr int kThumbnailSide = 105;

std::filesystem::path Folder() {
  return std::filesystem::temp_directory_path() /
         ("diruruzuz-picture-fuzz-" + std::to_string(::getpid()));
}

void RemoveFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(Folder(), ignored);
}

// The one temporary file of this run, in a folder removed when the run ends.
const std::string& StoredPath() {
  static const std::string path = [] {
    std::filesystem::create_directories(Folder());
    std::atexit(RemoveFolder);
    return (Folder() / "RECOVERED0.TMP").string();
  }();
  return path;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

// The picture decoded for a thumbnail, or nothing when libjpeg gives up or the photo is
// too large for the page.
std::optional<TDecodedPicture> Thumbnail(const TJPEGImage& image, TPageMemory& page) {
  try {
    TDecodedPicture picture = image.Decode(kThumbnailSide, kThumbnailSide, page);
    Check(picture.Width > 0 && picture.Height > 0);
    Check(picture.Width <= image.Width() && picture.Height <= image.Height());
    Check(picture.Rgb.size() == size_t(picture.Width) * size_t(picture.Height) * 3);
    return picture;
  } catch (const EJPEGError&) {
    return std::nullopt;
  }
}

bool SameHeader(const TJPEGHeader& a, const TJPEGHeader& b) {
  return a.Width == b.Width && a.Height == b.Height && a.Components == b.Components &&
         a.ColourSpace == b.ColourSpace && a.Progressive == b.Progressive;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TJPEGImage fromMemory, fromFile;
  bool memoryLoaded = true, fileLoaded = true;
  try {
    fromMemory.LoadFromMemory(data, size);
  } catch (const EJPEGError&) {
    memoryLoaded = false;
  }
  fixtures::WriteStoredFile(StoredPath(), std::vector<uint8_t>(data, data + size));
  try {
    fromFile.LoadFromStoredFile(StoredPath());
  } catch (const EJPEGError&) {
    fileLoaded = false;
  }
  Check(memoryLoaded == fileLoaded);
  if (!memoryLoaded) return 0;
  Check(SameHeader(fromMemory.Header(), fromFile.Header()));
  if (fromMemory.Empty()) return 0;

  // One page each: a thread never waits for a share of a page while it holds another.
  TPageMemory memoryPage(kPageMemoryBudget), filePage(kPageMemoryBudget);
  {
    const std::optional<TDecodedPicture> memoryPicture = Thumbnail(fromMemory, memoryPage);
    const std::optional<TDecodedPicture> filePicture = Thumbnail(fromFile, filePage);
    Check(memoryPicture.has_value() == filePicture.has_value());
    if (memoryPicture) {
      Check(memoryPicture->Width == filePicture->Width &&
            memoryPicture->Height == filePicture->Height);
      Check(memoryPicture->Rgb == filePicture->Rgb &&
            memoryPicture->Complete == filePicture->Complete);
    }
  }
  Check(memoryPage.InUse() == 0 && filePage.InUse() == 0);
  return 0;
}
