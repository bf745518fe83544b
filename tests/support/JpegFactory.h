#pragma once
// Real JPEG photos for tests, tools and benchmarks, encoded with libjpeg from pictures that
// vary with a seed, in the layouts that cameras and editors write.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fixtures {

enum class TJpegKind {
    Jfif,               // SOI, APP0 "JFIF", tables, one baseline scan, EOI
    ExifWithThumbnail,  // SOI, APP1 "Exif" holding a whole thumbnail JPEG (its own SOI..EOI), tables...
    SecondApp1,         // as ExifWithThumbnail, then a second APP1 (XMP) whose data holds FF D9
    IccProfileWithEoi,  // SOI, APP0, APP2 "ICC_PROFILE" whose data holds FF D8 and FF D9, tables...
    PhotoshopThumbnail, // SOI, APP0, APP13 "Photoshop 3.0" with an 8BIM 0x040C thumbnail JPEG, tables...
    Progressive,        // SOI, APP0, progressive scans
    RestartMarkers,     // SOI, APP0, a baseline scan with RST0..RST7 markers every MCU
    CommentFirst,       // SOI, COM, APP0, tables...
    MultiPicture,       // SOI, APP1 "Exif" with a thumbnail, APP2 "MPF" index, tables... EOI, then
                        // a half-size preview (SOI..EOI) that the index lists
    DqtFirst,           // SOI, DQT: no APPn segment at all
};

inline constexpr TJpegKind AllJpegKinds[] = {
    TJpegKind::Jfif, TJpegKind::ExifWithThumbnail, TJpegKind::SecondApp1,
    TJpegKind::IccProfileWithEoi, TJpegKind::PhotoshopThumbnail, TJpegKind::Progressive,
    TJpegKind::RestartMarkers, TJpegKind::CommentFirst, TJpegKind::MultiPicture, TJpegKind::DqtFirst,
};

const char* JpegKindName(TJpegKind kind);

struct TJpegRecipe {
    TJpegKind Kind = TJpegKind::Jfif;
    int Width = 64;
    int Height = 48;
    unsigned Seed = 1;
    int Quality = 85;
};

// The whole photo, SOI to EOI. The same recipe always gives the same bytes.
std::vector<uint8_t> MakeJpeg(const TJpegRecipe& recipe);

// A photo of a noisy picture at least minBytes long (and not much longer), for photos of
// megabytes made in a fraction of a second; a plain JFIF one unless another layout is asked.
std::vector<uint8_t> MakeJpegAtLeast(size_t minBytes, unsigned seed, TJpegKind kind = TJpegKind::Jfif);

}  // namespace fixtures
