#include "picture/JPEGImage.h"

#include "scanner/StoredForm.h"
#include "tools/fixtures/CraftedPhotos.h"
#include "tools/fixtures/JpegEncoder.h"
#include "tools/fixtures/JpegFactory.h"
#include "tools/fixtures/StoredFile.h"
#include "tools/fixtures/SyntheticPicture.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;
using fixtures::TEncodeOptions;
using fixtures::TJpegColour;
using fixtures::TRgbPicture;

namespace {

// The test picture: the left half red, the right half blue, brightening downwards a
// little, so that colour conversion and row order both show in the pixels.
void HalvesPixel(int x, int y, int width, int height, uint8_t rgb[3]) {
  const int lift = height > 1 ? y * 60 / (height - 1) : 0;
  const bool left = x < width / 2;
  rgb[0] = uint8_t((left ? 190 : 20) + lift);
  rgb[1] = uint8_t(20 + lift);
  rgb[2] = uint8_t((left ? 20 : 190) + lift);
}

TRgbPicture Halves(int width, int height) {
  TRgbPicture picture{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 3)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      HalvesPixel(x, y, width, height,
                  &picture.Pixels[(size_t(y) * size_t(width) + size_t(x)) * 3]);
  return picture;
}

std::vector<uint8_t> EncodeHalves(int width, int height, TEncodeOptions options = {.Quality = 90}) {
  return fixtures::EncodeJpeg(Halves(width, height), options);
}

// A noisy picture: large files, and pixels that differ from row to row.
std::vector<uint8_t> EncodeNoisy(int width, int height, int noise) {
  return fixtures::EncodeJpeg(fixtures::MakePicture(width, height, 1, noise), {.Quality = 90});
}

// A fresh folder per test for temporary files.
class JPEGImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    Folder = fs::temp_directory_path() /
             ("diruruzuz-jpeg-" + std::to_string(getpid()) + "-" + test->name());
    fs::remove_all(Folder);
    fs::create_directories(Folder);
  }
  void TearDown() override { fs::remove_all(Folder); }

  std::string Stored(const std::string& name, const std::vector<uint8_t>& jpeg) {
    const std::string path = (Folder / name).string();
    fixtures::WriteStoredFile(path, jpeg);
    return path;
  }

  fs::path Folder;
};

std::vector<uint8_t> Prefix(const std::vector<uint8_t>& bytes, size_t count) {
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count)};
}

// Where the first scan's data begins: the header is everything before it.
size_t EndOfHeader(const std::vector<uint8_t>& jpeg) {
  for (size_t i = 2; i + 3 < jpeg.size(); i += 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]))
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) return i + 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]);
  return 0;
}

void ExpectPixelNear(const TDecodedPicture& picture, int x, int y, const uint8_t expected[3]) {
  const uint8_t* pixel = &picture.Rgb[(size_t(y) * size_t(picture.Width) + size_t(x)) * 3];
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(pixel[c], expected[c], 12) << "channel " << c << " at " << x << "," << y;
}

struct TKindCase {
  const char* Name;
  TJpegColour Colour;
  bool Progressive;
  int Components;
  TJPEGColourSpace ColourSpace;
};

const TKindCase KindCases[] = {
    {"baseline colour", TJpegColour::Rgb, false, 3, TJPEGColourSpace::YCbCr},
    {"progressive", TJpegColour::Rgb, true, 3, TJPEGColourSpace::YCbCr},
    {"grayscale", TJpegColour::Grayscale, false, 1, TJPEGColourSpace::Grayscale},
    {"CMYK", TJpegColour::Cmyk, false, 4, TJPEGColourSpace::CMYK},
};

// Every kind loads its header from a stored file and from memory, and
// decodes to the colours it was made of, top row first.
TEST_F(JPEGImageTest, EveryKindLoadsItsHeaderAndDecodesItsColours) {
  for (const TKindCase& kind : KindCases) {
    SCOPED_TRACE(kind.Name);
    const std::vector<uint8_t> jpeg = EncodeHalves(
        96, 72, {.Quality = 90, .Progressive = kind.Progressive, .Colour = kind.Colour});

    TJPEGImage fromFile, fromMemory;
    fromFile.LoadFromStoredFile(Stored("photo.TMP", jpeg));
    fromMemory.LoadFromMemory(jpeg.data(), jpeg.size());
    for (const TJPEGImage* image : {&fromFile, &fromMemory}) {
      EXPECT_EQ(image->Width(), 96);
      EXPECT_EQ(image->Height(), 72);
      EXPECT_EQ(image->Components(), kind.Components);
      EXPECT_EQ(image->ColourSpace(), kind.ColourSpace);
      EXPECT_EQ(image->Progressive(), kind.Progressive);
      EXPECT_FALSE(image->Empty());

      const TDecodedPicture picture = image->Decode(96, 72);
      ASSERT_EQ(picture.Width, 96);
      ASSERT_EQ(picture.Height, 72);
      ASSERT_EQ(picture.Rgb.size(), size_t(96 * 72 * 3));
      EXPECT_TRUE(picture.Complete);
      for (auto [x, y] :
           {std::pair{10, 4}, std::pair{85, 4}, std::pair{10, 68}, std::pair{85, 68}}) {
        uint8_t expected[3];
        HalvesPixel(x, y, 96, 72, expected);
        if (kind.Colour == TJpegColour::Grayscale)
          expected[0] = expected[1] = expected[2] =
              uint8_t((expected[0] + expected[1] + expected[2]) / 3);
        ExpectPixelNear(picture, x, y, expected);
      }
    }
  }
}

TEST_F(JPEGImageTest, StoredFileAndPlainBytesDecodeToTheSamePixels) {
  const std::vector<uint8_t> jpeg = EncodeNoisy(200, 120, 30);
  TJPEGImage fromFile, fromMemory;
  fromFile.LoadFromStoredFile(Stored("photo.TMP", jpeg));
  fromMemory.LoadFromMemory(jpeg.data(), jpeg.size());
  EXPECT_EQ(fromFile.Decode(200, 120).Rgb, fromMemory.Decode(200, 120).Rgb);
  EXPECT_EQ(fromFile.Decode(50, 30).Rgb, fromMemory.Decode(50, 30).Rgb);
}

// A temporary file holds the photo with every top bit flipped; the plain
// JPEG bytes in a temporary file are not a photo.
TEST_F(JPEGImageTest, PlainJpegBytesInATemporaryFileAreNotAPhoto) {
  const std::vector<uint8_t> jpeg = EncodeHalves(64, 48);
  std::vector<uint8_t> flippedBack = jpeg;
  FlipTopBits(flippedBack.data(), flippedBack.size());
  TJPEGImage image;
  EXPECT_THROW(image.LoadFromStoredFile(Stored("plain.TMP", flippedBack)), EJPEGError);
}

struct TScaleCase {
  int Width, Height, MinWidth, MinHeight;
  int Denominator, DecodedWidth, DecodedHeight;
};

// The smallest of libjpeg's scales that still covers the box; never upscaled.
TEST_F(JPEGImageTest, DecodePicksTheSmallestScaleThatCoversTheBox) {
  const TScaleCase cases[] = {
      {4000, 3000, 105, 105, 8, 500, 375}, {840, 840, 105, 105, 8, 105, 105},
      {832, 840, 105, 105, 4, 208, 210},   {800, 600, 105, 105, 4, 200, 150},
      {300, 2000, 105, 105, 2, 150, 1000}, {200, 150, 105, 105, 1, 200, 150},
      {100, 80, 105, 105, 1, 100, 80},     {1001, 333, 1001, 333, 1, 1001, 333},
      {1001, 333, 0, 0, 8, 126, 42},
  };
  for (const TScaleCase& scale : cases) {
    SCOPED_TRACE(std::to_string(scale.Width) + "x" + std::to_string(scale.Height));
    EXPECT_EQ(
        TJPEGImage::ScaleDenominatorFor(scale.Width, scale.Height, scale.MinWidth, scale.MinHeight),
        scale.Denominator);
    TJPEGImage image;
    image.LoadFromStoredFile(
        Stored("photo.TMP", EncodeHalves(scale.Width, scale.Height, {.Quality = 50})));
    const TDecodedPicture picture = image.Decode(scale.MinWidth, scale.MinHeight);
    EXPECT_EQ(picture.Width, scale.DecodedWidth);
    EXPECT_EQ(picture.Height, scale.DecodedHeight);
    EXPECT_EQ(picture.Rgb.size(), size_t(picture.Width) * size_t(picture.Height) * 3);
  }
}

// A photo cut short decodes to what it holds: the top as made, the missing
// rest padded by libjpeg, and the picture marked incomplete.
TEST_F(JPEGImageTest, TruncatedPhotoDecodesWhatItHolds) {
  const std::vector<uint8_t> jpeg = EncodeHalves(256, 256);
  TJPEGImage image;
  image.LoadFromStoredFile(Stored("cut.TMP", Prefix(jpeg, jpeg.size() / 2)));
  EXPECT_EQ(image.Width(), 256);
  const TDecodedPicture picture = image.Decode(256, 256);
  ASSERT_EQ(picture.Height, 256);
  EXPECT_FALSE(picture.Complete);
  uint8_t top[3];
  HalvesPixel(20, 2, 256, 256, top);
  ExpectPixelNear(picture, 20, 2, top);
  const uint8_t grey[3] = {128, 128, 128};
  ExpectPixelNear(picture, 20, 253, grey);
}

// Header but no scan data at all: still a picture of the right size, all padding.
TEST_F(JPEGImageTest, HeaderOnlyPhotoLoadsAndDecodesAsPadding) {
  const std::vector<uint8_t> jpeg = EncodeHalves(120, 90);
  const size_t headerSize = EndOfHeader(jpeg);
  ASSERT_GT(headerSize, 0u);
  TJPEGImage image;
  image.LoadFromStoredFile(Stored("header.TMP", Prefix(jpeg, headerSize)));
  EXPECT_EQ(image.Width(), 120);
  EXPECT_EQ(image.Height(), 90);
  const TDecodedPicture picture = image.Decode(120, 90);
  EXPECT_EQ(picture.Width, 120);
  EXPECT_FALSE(picture.Complete);
}

// What fails to load: not a JPEG, or a header cut short. Same from file and memory.
TEST_F(JPEGImageTest, NonJpegInputFailsToLoadWithLibjpegsMessage) {
  const std::vector<uint8_t> jpeg = EncodeHalves(64, 48);
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'c', 'a', 'r', 'd'}},
      {"one byte", {0xFF}},
      {"start marker only", {0xFF, 0xD8}},
      {"start marker then zeros", {0xFF, 0xD8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"header cut in its tables", Prefix(jpeg, 40)},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    TJPEGImage fromFile, fromMemory;
    try {
      fromFile.LoadFromStoredFile(Stored("bad.TMP", bytes));
      ADD_FAILURE() << "the stored file loaded";
    } catch (const EJPEGError& error) {
      EXPECT_STRNE(error.what(), "");
    }
    EXPECT_THROW(fromMemory.LoadFromMemory(bytes.data(), bytes.size()), EJPEGError);
    EXPECT_TRUE(fromFile.Empty());
    EXPECT_TRUE(fromMemory.Empty());
  }
}

// An empty temporary file loads without error; its picture is empty and
// cannot be decoded, so the window shows the error picture for it.
TEST_F(JPEGImageTest, EmptyInputLoadsAsAnEmptyPictureThatDoesNotDecode) {
  TJPEGImage fromFile, fromMemory;
  EXPECT_NO_THROW(fromFile.LoadFromStoredFile(Stored("empty.TMP", {})));
  EXPECT_NO_THROW(fromMemory.LoadFromMemory(nullptr, 0));
  for (const TJPEGImage* image : {&fromFile, &fromMemory}) {
    EXPECT_TRUE(image->Empty());
    EXPECT_EQ(image->Width(), 0);
    EXPECT_THROW(image->Decode(105, 105), EJPEGError);
  }
}

// Headers that claim far more picture than their bytes carry, and scans without end: the
// thumbnail is refused with a reason, from the stored file as from memory, before it costs.
TEST_F(JPEGImageTest, CraftedPhotosAreRefusedNotDecodedForEver) {
  const struct {
    const char* What;
    std::vector<uint8_t> Photo;
    const char* Reason;
  } cases[] = {
      {"290 bytes claiming 65500 x 65500",
       fixtures::HugeClaimPhoto(65500, 65500, TJpegColour::Rgb, 290),
       "far more than its 290 bytes can hold"},
      {"369 bytes of inks claiming 65497 x 65497",
       fixtures::HugeClaimPhoto(65497, 65497, TJpegColour::Cmyk, 369),
       "far more than its 369 bytes can hold"},
      {"a progressive photo of 5,000 empty scans",
       fixtures::ManyEmptyScansPhoto(4000, 3000, 150'000, 5000), "can hold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TJPEGImage fromFile, fromMemory;
    fromFile.LoadFromStoredFile(Stored("crafted.TMP", c.Photo));
    fromMemory.LoadFromMemory(c.Photo.data(), c.Photo.size());
    for (const TJPEGImage* image : {&fromFile, &fromMemory}) {
      try {
        image->Decode(160, 120);
        ADD_FAILURE() << "the crafted photo was decoded";
      } catch (const EJPEGError& error) {
        EXPECT_NE(std::string(error.what()).find(c.Reason), std::string::npos) << error.what();
      }
    }
  }
}

TEST_F(JPEGImageTest, UnreadableFileIsAFileErrorNamingIt) {
  TJPEGImage image;
  const std::string missing = (Folder / "RECOVERED7.TMP").string();
  try {
    image.LoadFromStoredFile(missing);
    ADD_FAILURE() << "a missing file loaded";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    EXPECT_NE(std::string(error.what()).find(missing), std::string::npos);
  }
  // A folder opens, but reading it fails.
  fs::create_directory(Folder / "folder.TMP");
  EXPECT_THROW(image.LoadFromStoredFile((Folder / "folder.TMP").string()), std::system_error);
}

TEST_F(JPEGImageTest, FailedLoadLeavesThePictureAsItWas) {
  const std::vector<uint8_t> jpeg = EncodeHalves(33, 48);
  const std::vector<uint8_t> garbage = {1, 2, 3, 4, 5};
  TJPEGImage image;
  image.LoadFromMemory(jpeg.data(), jpeg.size());
  EXPECT_THROW(image.LoadFromStoredFile(Stored("bad.TMP", garbage)), EJPEGError);
  EXPECT_EQ(image.Width(), 33);
  EXPECT_EQ(image.Decode(33, 48).Width, 33);
}

// A loaded find keeps no photo bytes: it costs its file name, and the
// picture is read from the temporary file when it is decoded.
TEST_F(JPEGImageTest, LoadedFindKeepsNoPhotoBytesAndDecodesFromItsFile) {
  const std::vector<uint8_t> jpeg = fixtures::MakeJpegAtLeast(1500000, 1);
  const std::string path = Stored("RECOVERED0.TMP", jpeg);
  TJPEGImage image;
  image.LoadFromStoredFile(path);
  EXPECT_LT(image.HeldBytes(), 1024u);
  EXPECT_LT(sizeof image, 1024u);

  fixtures::WriteStoredFile(path, EncodeHalves(80, 40));
  const TDecodedPicture picture = image.Decode(80, 40);
  EXPECT_EQ(picture.Width, 80);
  EXPECT_EQ(picture.Height, 40);

  fs::remove(path);
  EXPECT_THROW(image.Decode(105, 105), std::system_error);
}

// A damaged progressive header claiming a giant picture fails to decode
// instead of taking gigabytes for its coefficients.
TEST_F(JPEGImageTest, GiantProgressiveHeaderFailsToDecode) {
  std::vector<uint8_t> jpeg = EncodeHalves(64, 48, {.Quality = 90, .Progressive = true});
  size_t frame = 2;
  while (frame + 8 < jpeg.size() && !(jpeg[frame] == 0xFF && jpeg[frame + 1] == 0xC2))
    frame += 2 + (jpeg[frame + 2] << 8 | jpeg[frame + 3]);
  ASSERT_LT(frame + 8, jpeg.size());
  for (size_t at : {frame + 5, frame + 7}) {  // height, then width: 60000 each
    jpeg[at] = 60000 >> 8;
    jpeg[at + 1] = 60000 & 0xFF;
  }
  TJPEGImage image;
  image.LoadFromStoredFile(Stored("giant.TMP", jpeg));
  EXPECT_EQ(image.Width(), 60000);
  EXPECT_TRUE(image.Progressive());
  EXPECT_THROW(image.Decode(105, 105), EJPEGError);
}

// Every cut of a photo and every single damaged byte either fails with
// EJPEGError or decodes to a picture of the header's size: no crash, no exit.
TEST_F(JPEGImageTest, CutAndDamagedPhotosNeverCrash) {
  const std::vector<uint8_t> jpeg = EncodeHalves(40, 24, {.Quality = 90, .Progressive = true});
  std::vector<std::vector<uint8_t>> inputs;
  for (size_t size = 0; size <= jpeg.size(); ++size) inputs.push_back(Prefix(jpeg, size));
  for (size_t at = 0; at < jpeg.size(); at += 3) {
    std::vector<uint8_t> damaged = jpeg;
    damaged[at] = static_cast<uint8_t>(damaged[at] * 7 + 91);
    inputs.push_back(damaged);
  }
  int decoded = 0, refused = 0;
  for (const std::vector<uint8_t>& input : inputs) {
    TJPEGImage image;
    try {
      image.LoadFromMemory(input.data(), input.size());
      const TDecodedPicture picture = image.Decode(image.Width(), image.Height());
      EXPECT_EQ(picture.Rgb.size(), size_t(image.Width()) * size_t(image.Height()) * 3);
      ++decoded;
    } catch (const EJPEGError&) {
      ++refused;
    }
  }
  EXPECT_GT(decoded, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
