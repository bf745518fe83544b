// Makes JPEG photos with libjpeg for the picture tests and benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class TTestJpegKind { Colour, Progressive, Grayscale, Cmyk };

struct TTestJpegOptions {
  int Width = 64;
  int Height = 48;
  TTestJpegKind Kind = TTestJpegKind::Colour;
  int Quality = 90;
  // Pseudo-random noise added to every sample (0 for none): noise makes big files.
  int Noise = 0;
  unsigned Seed = 1;
};

// The test picture: the left half red, the right half blue, brightening downwards
// a little, so that colour conversion and row order both show in the pixels.
void TestPixel(int x, int y, const TTestJpegOptions& options, uint8_t rgb[3]);

std::vector<uint8_t> EncodeTestJpeg(const TTestJpegOptions& options);

// Writes bytes as a find's temporary file holds them: every top bit flipped.
void WriteStoredFile(const std::string& fileName, const std::vector<uint8_t>& jpeg);
