/*
 * Turns a recipe into JPEG bytes. OptionsFor picks the encoder options and the header segments
 * each kind puts after SOI, and EncodeJpeg writes the photo. EncodeInLayout then adds what the
 * encoder cannot place: a comment ahead of APP0, or the multi-picture index with its appended
 * preview. Thumbnails and previews are derived from the recipe's seed, so the same recipe gives
 * the same bytes. MakeJpegAtLeast reuses the same path, resizing the picture until the output
 * reaches a byte count.
 */
#include "tests/support/JpegFactory.h"

#include "tests/support/JpegEncoder.h"
#include "tests/support/JpegSegments.h"
#include "tests/support/SyntheticPicture.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace fixtures {
namespace {

constexpr int ThumbnailWidth = 80;
constexpr int ThumbnailHeight = 60;

std::vector<uint8_t> MakeThumbnail(unsigned seed)
{
    // The thumbnail depends only on the seed, so AppendPreview can rebuild it to learn the Exif
    // segment's exact length.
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
        // Without the JFIF APP0, the Exif APP1 directly follows SOI, as the multi-picture index's
        // position and the tests' layout table expect.
        options.WriteJfifHeader = false;
        options.Markers = {MakeExifSegment(MakeThumbnail(recipe.Seed))};
        break;
    case TJpegKind::SecondApp1:
        options.WriteJfifHeader = false;
        // The XMP segment comes after the Exif one, so it is the second APP1 and its FF D9 lies
        // after the thumbnail's own EOI.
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
        // An interval of 1 puts a restart marker between every two MCUs, so a photo of nine or
        // more MCUs writes each of RST0 to RST7.
        options.RestartInterval = 1;
        break;
    case TJpegKind::MultiPicture:
        options.WriteJfifHeader = false;
        // The index's values are known once the primary is encoded: a placeholder of the
        // same size holds its place until then.
        options.Markers = {MakeExifSegment(MakeThumbnail(recipe.Seed)), MakeMpfSegment(0, 0, 0)};
        break;
    case TJpegKind::DqtFirst:
        // With no JFIF header and no extra markers, the encoder's tables follow SOI directly.
        options.WriteJfifHeader = false;
        break;
    }
    return options;
}

// The primary image with its index filled in and the preview appended after its EOI.
std::vector<uint8_t> AppendPreview(std::vector<uint8_t> primary, const TJpegRecipe& recipe)
{
    // Each side is halved but kept at 16 pixels or more, and the seed is shifted by one; a 200x150
    // primary gets a 100x75 preview.
    const TRgbPicture half = MakePicture(std::max(16, recipe.Width / 2), std::max(16, recipe.Height / 2), recipe.Seed + 1);
    const std::vector<uint8_t> preview = EncodeJpeg(half, {.Quality = 80});
    // The MPF segment follows the 2-byte SOI and the Exif segment. Its position is found by
    // re-encoding that Exif segment from the same seed, and the check below catches any other
    // layout.
    const size_t mpfAt = 2 + SegmentBytes(MakeExifSegment(MakeThumbnail(recipe.Seed))).size();
    if (primary.size() < mpfAt + 2 || primary[mpfAt] != 0xFF || primary[mpfAt + 1] != 0xE2)
        throw std::logic_error("the MPF segment is not where the index expects it");
    // Skips FF E2, the two length bytes and "MPF\0" to reach the byte-order mark that MPF offsets
    // count from.
    const size_t mpHeaderAt = mpfAt + 8;
    // Sizes are taken before the preview is appended, so the primary's size is also the preview's
    // file offset. For example, a 5000-byte primary with its MPF segment at 300 gives a preview
    // offset of 5000 - 308 = 4692.
    const std::vector<uint8_t> index = SegmentBytes(
        MakeMpfSegment(uint32_t(primary.size()), uint32_t(preview.size()), uint32_t(primary.size() - mpHeaderAt)));
    // Overwrites the placeholder in place. MakeMpfSegment writes the same number of bytes whatever
    // its values, so nothing in the primary shifts.
    std::copy(index.begin(), index.end(), primary.begin() + ptrdiff_t(mpfAt));
    primary.insert(primary.end(), preview.begin(), preview.end());
    return primary;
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
    case TJpegKind::MultiPicture: return "MultiPicture";
    case TJpegKind::DqtFirst: return "DqtFirst";
    }
    // Reached only for a value that matches no enumerator.
    return "unknown";
}

namespace {

// The photo of `recipe`, in its kind's layout, from `picture`.
std::vector<uint8_t> EncodeInLayout(const TRgbPicture& picture, const TJpegRecipe& recipe)
{
    std::vector<uint8_t> jpeg = EncodeJpeg(picture, OptionsFor(recipe));
    // The comment is inserted after encoding, which puts COM ahead of the encoder's APP0.
    if (recipe.Kind == TJpegKind::CommentFirst)
        jpeg = InsertAfterSoi(jpeg, MakeCommentSegment("Diruruzuz test photo " + std::to_string(recipe.Seed)));
    if (recipe.Kind == TJpegKind::MultiPicture)
        jpeg = AppendPreview(std::move(jpeg), recipe);
    return jpeg;
}

}  // namespace

std::vector<uint8_t> MakeJpeg(const TJpegRecipe& recipe)
{
    if (recipe.Width <= 0 || recipe.Height <= 0)
        throw std::invalid_argument("photo size must be positive");
    return EncodeInLayout(MakePicture(recipe.Width, recipe.Height, recipe.Seed), recipe);
}

std::vector<uint8_t> MakeJpegAtLeast(size_t minBytes, unsigned seed, TJpegKind kind)
{
    constexpr int Quality = 95;
    constexpr int Noise = 128;
    // A guess of the bytes per pixel at this noise and quality, corrected after each try.
    double bytesPerPixel = 2.0;
    for (;;) {
        // The 3% margin and the 256 extra pixels aim the first try just above minBytes. For
        // example, 100000 bytes at the initial 2.0 gives 51756 pixels, which becomes a 262x198
        // picture.
        const double pixels = double(minBytes) / bytesPerPixel * 1.03 + 256;
        // Width comes from a 4:3 shape, and height is rounded up so that width times height covers
        // the pixel count.
        const int width = std::max(16, int(std::sqrt(pixels * 4 / 3)));
        const int height = std::max(16, int(pixels / width) + 1);
        const TJpegRecipe recipe{kind, width, height, seed, Quality};
        std::vector<uint8_t> jpeg = EncodeInLayout(MakePicture(width, height, seed, Noise), recipe);
        if (jpeg.size() >= minBytes)
            return jpeg;
        // A result that is too small replaces the guess with the measured bytes per pixel, so the
        // next size follows the real rate.
        bytesPerPixel = double(jpeg.size()) / (double(width) * height);
    }
}

}  // namespace fixtures
