/*
 * Makes repeatable test JPEGs with libjpeg. TestPixel gives each pixel a base colour, and FillRow
 * adds seeded noise and lays out the samples in the form the Kind needs. DescribeInput gives
 * libjpeg the matching component count and colour space. EncodeTestJpeg compresses row by row into
 * memory, and WriteStoredFile saves the bytes after FlipTopBits.
 */
#include "tests/wizard/JpegTestEncoder.h"
#include "scanner/StoredForm.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <jpeglib.h>

namespace {

uint8_t Clamp(int value)
{
  // This keeps noisy or lifted values within one sample, e.g. -5 gives 0 and 300 gives 255.
  return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// A small linear congruential generator: the same photo on every run.
struct TNoise {
  unsigned State;
  int Next(int amplitude)
  {
    // The unsigned arithmetic wraps modulo 2^32, so the same Seed always yields the same sequence.
    State = State * 1664525u + 1013904223u;
    // The high bits are taken and then centred, so for amplitude 3 the result is (0..6) - 3, which
    // is -3..3.
    return amplitude == 0 ? 0 : static_cast<int>((State >> 16) % (2u * amplitude + 1u)) - amplitude;
  }
};

void FillRow(int y, const TTestJpegOptions& options, TNoise& noise, std::vector<JSAMPLE>& row)
{
  uint8_t rgb[3];
  for (int x = 0; x < options.Width; ++x) {
    TestPixel(x, y, options, rgb);
    // There is one draw per pixel, shared by all its channels, so the noise sequence depends only
    // on Seed, Width and Height.
    const int jitter = noise.Next(options.Noise);
    switch (options.Kind) {
    case TTestJpegKind::Grayscale:
      // Gray is the channel mean; e.g. the top-left pixel (190,20,20) plus zero jitter gives 76.
      row[x] = Clamp((rgb[0] + rgb[1] + rgb[2]) / 3 + jitter);
      break;
    case TTestJpegKind::Cmyk: // Adobe's inverted inks: stored C,M,Y = R,G,B with no black.
      for (int c = 0; c < 3; ++c)
        row[x * 4 + c] = Clamp(rgb[c] + jitter);
      row[x * 4 + 3] = 255;
      break;
    // Every other kind, Progressive included, stores three RGB samples per pixel.
    default:
      for (int c = 0; c < 3; ++c)
        row[x * 3 + c] = Clamp(rgb[c] + jitter);
    }
  }
}

void DescribeInput(const TTestJpegOptions& options, jpeg_compress_struct& info)
{
  info.image_width = static_cast<JDIMENSION>(options.Width);
  info.image_height = static_cast<JDIMENSION>(options.Height);
  // This must agree with FillRow's layout, because the row buffer is sized from input_components.
  switch (options.Kind) {
  case TTestJpegKind::Grayscale:
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    break;
  case TTestJpegKind::Cmyk:
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    break;
  default:
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
  }
}

} // namespace

void TestPixel(int x, int y, const TTestJpegOptions& options, uint8_t rgb[3])
{
  // This lift brightens the image downward, by 0 at the top and 60 at the bottom; e.g. with height
  // 48, row 47 gives 47*60/47 = 60. A single row gets no lift, which also avoids dividing by zero.
  const int lift = options.Height > 1 ? y * 60 / (options.Height - 1) : 0;
  // The left half is red-heavy (190,20,20) and the right half blue-heavy (20,20,190), before the
  // lift is added.
  const bool left = x < options.Width / 2;
  rgb[0] = Clamp((left ? 190 : 20) + lift);
  rgb[1] = Clamp(20 + lift);
  rgb[2] = Clamp((left ? 20 : 190) + lift);
}

std::vector<uint8_t> EncodeTestJpeg(const TTestJpegOptions& options)
{
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error); // valid input only: libjpeg never fails here
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // jpeg_mem_dest allocates the output with malloc and sets buffer and size when compression
  // finishes, hence the std::free below.
  jpeg_mem_dest(&info, &buffer, &size);
  DescribeInput(options, info);
  // jpeg_set_defaults chooses its settings from in_color_space, so DescribeInput must run first.
  jpeg_set_defaults(&info);
  // TRUE limits the quantisation tables to baseline values.
  jpeg_set_quality(&info, options.Quality, TRUE);
  if (options.Kind == TTestJpegKind::Progressive)
    jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  TNoise noise{options.Seed};
  std::vector<JSAMPLE> row(size_t(options.Width) * size_t(info.input_components));
  for (int y = 0; y < options.Height; ++y) {
    FillRow(y, options, noise, row);
    JSAMPROW rowPointer = row.data();
    jpeg_write_scanlines(&info, &rowPointer, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // The bytes are copied out before the libjpeg buffer is freed.
  std::vector<uint8_t> jpeg(buffer, buffer + size);
  std::free(buffer);
  return jpeg;
}

void WriteStoredFile(const std::string& fileName, const std::vector<uint8_t>& jpeg)
{
  std::vector<uint8_t> stored = jpeg;
  // The flip works on a copy, so the caller's JPEG stays as encoded.
  FlipTopBits(stored.data(), stored.size());
  std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(stored.data()), static_cast<std::streamsize>(stored.size()));
  // The stream's state after the write tells whether opening or writing failed.
  if (!file)
    throw std::runtime_error("Cannot write " + fileName);
}
