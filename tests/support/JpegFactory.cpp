#include "tests/support/JpegFactory.h"

#include "tests/support/JpegEncoder.h"
#include "tests/support/JpegSegments.h"
#include "tests/support/SyntheticPicture.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace fixtures {
namespace {

constexpr int ThumbnailWidth = 80;
constexpr int ThumbnailHeight = 60;

std::vector<uint8_t> MakeThumbnail(unsigned seed)
{
    return EncodeJpeg(MakePicture(ThumbnailWidth, ThumbnailHeight, seed), {.Quality = 70});
}

TEncodeOptions OptionsFor(const TJpegRecipe& recipe)
{
    TEncodeOptions options{.Quality = recipe.Quality};
    switch (recipe.Kind) {
    case TJpegKind::Jfif:
    case TJpegKind::CommentFirst:
        break;
    case TJpegKind::ExifWithThumbnail:
        options.WriteJfifHeader = false;
        options.Markers = {MakeExifSegment(MakeThumbnail(recipe.Seed))};
        break;
    case TJpegKind::SecondApp1:
        options.WriteJfifHeader = false;
        options.Markers = {MakeExifSegment(MakeThumbnail(recipe.Seed)), MakeXmpSegment()};
        break;
    case TJpegKind::IccProfileWithEoi:
        options.Markers = {MakeIccSegment()};
        break;
    case TJpegKind::PhotoshopThumbnail:
        options.Markers = {MakePhotoshopSegment(MakeThumbnail(recipe.Seed), ThumbnailWidth, ThumbnailHeight)};
        break;
    case TJpegKind::Progressive:
        options.Progressive = true;
        break;
    case TJpegKind::RestartMarkers:
        options.RestartInterval = 1;
        break;
    }
    return options;
}

}  // namespace

const char* JpegKindName(TJpegKind kind)
{
    switch (kind) {
    case TJpegKind::Jfif: return "Jfif";
    case TJpegKind::ExifWithThumbnail: return "ExifWithThumbnail";
    case TJpegKind::SecondApp1: return "SecondApp1";
    case TJpegKind::IccProfileWithEoi: return "IccProfileWithEoi";
    case TJpegKind::PhotoshopThumbnail: return "PhotoshopThumbnail";
    case TJpegKind::Progressive: return "Progressive";
    case TJpegKind::RestartMarkers: return "RestartMarkers";
    case TJpegKind::CommentFirst: return "CommentFirst";
    }
    return "unknown";
}

std::vector<uint8_t> MakeJpeg(const TJpegRecipe& recipe)
{
    if (recipe.Width <= 0 || recipe.Height <= 0)
        throw std::invalid_argument("photo size must be positive");
    const TRgbPicture picture = MakePicture(recipe.Width, recipe.Height, recipe.Seed);
    std::vector<uint8_t> jpeg = EncodeJpeg(picture, OptionsFor(recipe));
    if (recipe.Kind == TJpegKind::CommentFirst)
        jpeg = InsertAfterSoi(jpeg, MakeCommentSegment("Diruruzuz test photo " + std::to_string(recipe.Seed)));
    return jpeg;
}

std::vector<uint8_t> MakeJpegAtLeast(size_t minBytes, unsigned seed)
{
    constexpr int Quality = 95;
    constexpr int Noise = 128;
    // A guess of the bytes per pixel at this noise and quality, corrected after each try.
    double bytesPerPixel = 2.0;
    for (;;) {
        const double pixels = double(minBytes) / bytesPerPixel * 1.03 + 256;
        const int width = std::max(16, int(std::sqrt(pixels * 4 / 3)));
        const int height = std::max(16, int(pixels / width) + 1);
        std::vector<uint8_t> jpeg = EncodeJpeg(MakePicture(width, height, seed, Noise), {.Quality = Quality});
        if (jpeg.size() >= minBytes)
            return jpeg;
        bytesPerPixel = double(jpeg.size()) / (double(width) * height);
    }
}

}  // namespace fixtures
