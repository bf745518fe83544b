#include "tests/support/DemoCard.h"

namespace fixtures {
namespace {

struct TDemoShot {
    TJpegKind Kind;
    int Width, Height, Quality;
    bool Deleted;
};

// Layouts that the scanner recovers whole: the demo shows recovery, not the limits of the
// end-marker walk. The photo that starts with a table is found only by the headless tool's
// --any-start.
constexpr TDemoShot Shots[] = {
    {TJpegKind::ExifWithThumbnail, 1600, 1200, 85, false},
    {TJpegKind::SecondApp1, 1280, 960, 90, false},
    {TJpegKind::ExifWithThumbnail, 1024, 768, 92, true},
    {TJpegKind::IccProfileWithEoi, 640, 480, 85, false},
    {TJpegKind::Progressive, 1280, 960, 85, true},
    {TJpegKind::ExifWithThumbnail, 1600, 1200, 88, false},
    {TJpegKind::RestartMarkers, 1024, 768, 85, false},
    {TJpegKind::ExifWithThumbnail, 1280, 960, 92, true},
    {TJpegKind::CommentFirst, 800, 600, 85, false},
    {TJpegKind::ExifWithThumbnail, 1600, 1200, 92, true},
    {TJpegKind::Jfif, 1024, 768, 90, false},
    {TJpegKind::PhotoshopThumbnail, 640, 480, 80, true},
    {TJpegKind::MultiPicture, 1600, 1200, 90, false},
    {TJpegKind::DqtFirst, 1024, 768, 88, true},
};

std::string PhotoName(int number)
{
    std::string digits = std::to_string(number);
    return "IMG_" + std::string(4 - digits.size(), '0') + digits + ".JPG";
}

}  // namespace

std::vector<TDemoPhoto> DemoCardPhotos()
{
    std::vector<TDemoPhoto> photos;
    int number = 1;
    for (const TDemoShot& shot : Shots) {
        const TJpegRecipe recipe{shot.Kind, shot.Width, shot.Height, unsigned(100 + number), shot.Quality};
        photos.push_back({PhotoName(number), shot.Kind, shot.Deleted, MakeJpeg(recipe)});
        ++number;
    }
    return photos;
}

}  // namespace fixtures
