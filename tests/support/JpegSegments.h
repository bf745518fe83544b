#pragma once
// Payloads of the header segments that cameras and editors put in front of a JPEG's tables:
// Exif with a thumbnail, XMP, an ICC profile, a Photoshop thumbnail, a comment. Several of
// them hold the byte pairs FF D8 and FF D9 in their data, as real ones do.

#include "tests/support/JpegEncoder.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace fixtures {

// APP1 "Exif\0\0": a big-endian TIFF structure with IFD0 (Orientation) and IFD1 pointing
// at the thumbnail (Compression 6, JPEGInterchangeFormat and its length). The thumbnail,
// a whole JPEG from SOI to EOI, closes the payload.
TMarkerSegment MakeExifSegment(const std::vector<uint8_t>& thumbnail);

// APP1 "http://ns.adobe.com/xap/1.0/\0" with an XMP packet whose text carries the raw
// byte pairs FF D8 and FF D9.
TMarkerSegment MakeXmpSegment();

// APP2 "ICC_PROFILE\0", chunk 1 of 1: a display profile whose 'chad' matrix holds the
// values 0xFFD8xxxx and 0xFFD9xxxx (small negative s15Fixed16 numbers).
TMarkerSegment MakeIccSegment();

// APP13 "Photoshop 3.0\0" with one 8BIM image resource 0x040C: the 28-byte thumbnail header
// followed by the thumbnail, a whole JPEG from SOI to EOI.
TMarkerSegment MakePhotoshopSegment(const std::vector<uint8_t>& thumbnail, int width, int height);

// APP2 "MPF\0", as cameras write it after their Exif segment: a big-endian MP header and an
// MP Index IFD (version, number of images, MPEntry) listing the primary image (its size,
// offset 0) and one large preview (its size, and its offset counted from the MP header's
// byte-order mark, which lies 8 bytes into the segment).
TMarkerSegment MakeMpfSegment(uint32_t primarySize, uint32_t previewSize, uint32_t previewOffset);

// COM with the given text.
TMarkerSegment MakeCommentSegment(std::string_view text);

// The JPEG with the segment inserted right after its SOI.
std::vector<uint8_t> InsertAfterSoi(const std::vector<uint8_t>& jpeg, const TMarkerSegment& segment);

}  // namespace fixtures
