/*
 * Encodes an RGB picture to JPEG in memory with libjpeg, as RGB, grayscale or CMYK, with a chosen
 * quality, restart interval, optional progressive scans and extra marker segments. EncodeJpeg
 * checks marker payload sizes and allocates a row buffer sized for the output components. It then
 * calls EncodeIntoMemory, which converts and feeds rows and longjmps back on any libjpeg error.
 * The malloc'ed output is copied into a vector and freed on both success and failure. SegmentBytes
 * builds a marker segment's bytes on its own, outside libjpeg.
 */
#include "tests/support/JpegEncoder.h"
#include "tests/support/JpegErrorTrap.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace fixtures {
namespace {

// Rgb, and any value not listed, gives 3 components.
int ComponentsOf(TJpegColour colour)
{
    switch (colour) {
    case TJpegColour::Grayscale: return 1;
    case TJpegColour::Cmyk: return 4;
    case TJpegColour::Rgb: break;
    }
    return 3;
}

J_COLOR_SPACE ColourSpaceOf(TJpegColour colour)
{
    switch (colour) {
    case TJpegColour::Grayscale: return JCS_GRAYSCALE;
    case TJpegColour::Cmyk: return JCS_CMYK;
    case TJpegColour::Rgb: break;
    }
    return JCS_RGB;
}

// One row of the picture as the encoder's input components.
void ConvertRow(const uint8_t* rgb, int width, TJpegColour colour, JSAMPLE* out)
{
    // The input always has 3 bytes per pixel, whatever the output colour.
    for (int x = 0; x < width; ++x, rgb += 3) {
        switch (colour) {
        case TJpegColour::Rgb:
            for (int c = 0; c < 3; ++c)
                *out++ = rgb[c];
            break;
        case TJpegColour::Grayscale:
            *out++ = JSAMPLE((rgb[0] + rgb[1] + rgb[2]) / 3);
            break;
        case TJpegColour::Cmyk:
            // Copies R, G and B as the first three channels and sets the fourth to 255.
            for (int c = 0; c < 3; ++c)
                *out++ = rgb[c];
            *out++ = 255;
            break;
        }
    }
}

// All of libjpeg's work happens here, between setjmp and the end of the function, with no
// C++ object that has a destructor alive; the output is malloc'ed by jpeg_mem_dest, `row`
// holds one row of input components.
bool EncodeIntoMemory(const TRgbPicture& picture, const TEncodeOptions& options, JSAMPLE* row,
                      unsigned char** output, unsigned long* outputSize, char* message)
{
    jpeg_compress_struct info;
    TErrorTrap trap;
    info.err = jpeg_std_error(&trap.Manager);
    trap.Manager.error_exit = JumpOnError;
    if (setjmp(trap.Jump)) {
        jpeg_destroy_compress(&info);
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", trap.Message);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, output, outputSize);
    info.image_width = static_cast<JDIMENSION>(picture.Width);
    info.image_height = static_cast<JDIMENSION>(picture.Height);
    info.input_components = ComponentsOf(options.Colour);
    info.in_color_space = ColourSpaceOf(options.Colour);
    // Must follow in_color_space, which jpeg_set_defaults reads, and precede the settings below,
    // which it would reset.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, options.Quality, TRUE);
    info.write_JFIF_header = options.WriteJfifHeader ? TRUE : FALSE;
    info.restart_interval = options.RestartInterval;
    if (options.Progressive)
        jpeg_simple_progression(&info);
    // Extra markers go after jpeg_start_compress and before any scanline, the only point libjpeg
    // accepts them; they follow the headers it writes itself.
    jpeg_start_compress(&info, TRUE);
    for (const TMarkerSegment& segment : options.Markers)
        jpeg_write_marker(&info, segment.Marker, segment.Payload.data(),
                          static_cast<unsigned>(segment.Payload.size()));
    // Stride of the RGB input, 3 bytes per pixel, not of the converted row.
    const size_t rowBytes = size_t(picture.Width) * 3;
    while (info.next_scanline < info.image_height) {
        ConvertRow(picture.Pixels.data() + info.next_scanline * rowBytes, picture.Width, options.Colour, row);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

std::vector<uint8_t> EncodeJpeg(const TRgbPicture& picture, const TEncodeOptions& options)
{
    // 65533 is the 16-bit length's maximum less its own 2 bytes; checking here stops libjpeg from
    // failing mid-encode.
    for (const TMarkerSegment& segment : options.Markers)
        if (segment.Payload.size() > 65533)
            throw std::invalid_argument("marker segment payload longer than 65533 bytes");
    unsigned char* output = nullptr;
    unsigned long outputSize = 0;
    char message[JMSG_LENGTH_MAX] = {};
    // Sized for the output components, so a CMYK row holds 4 samples per pixel.
    std::vector<JSAMPLE> row(size_t(picture.Width) * size_t(ComponentsOf(options.Colour)));
    const bool encoded = EncodeIntoMemory(picture, options, row.data(), &output, &outputSize, message);
    std::vector<uint8_t> bytes;
    if (encoded)
        bytes.assign(output, output + outputSize);
    // Freed on both paths, since jpeg_mem_dest may have allocated before an error; freeing a null
    // pointer does nothing.
    std::free(output);
    if (!encoded)
        throw std::runtime_error(std::string("JPEG encoding failed: ") + message);
    return bytes;
}

std::vector<uint8_t> SegmentBytes(const TMarkerSegment& segment)
{
    // The length counts its own 2 bytes and the payload but not the FF and marker bytes. A 14-byte
    // payload gives length 16, written 00 10, for 18 bytes in all.
    const size_t length = segment.Payload.size() + 2;
    if (length > 0xFFFF)
        throw std::invalid_argument("marker segment longer than 65535 bytes");
    std::vector<uint8_t> bytes;
    bytes.reserve(length + 2);
    bytes.push_back(0xFF);
    bytes.push_back(segment.Marker);
    bytes.push_back(uint8_t(length >> 8));
    bytes.push_back(uint8_t(length & 0xFF));
    bytes.insert(bytes.end(), segment.Payload.begin(), segment.Payload.end());
    return bytes;
}

}  // namespace fixtures
