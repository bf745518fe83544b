#pragma once
// Decodes a JPEG with libjpeg, to tell whether a fixture or a recovered file is a sound photo.

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

struct TDecodeResult {
  bool Ok = false;  // decoded to the last scanline without an error or a warning
  int Width = 0;
  int Height = 0;
  int Warnings = 0;   // libjpeg's count of recoverable faults (corrupt data, early end...)
  std::string Error;  // libjpeg's message when it gave up
};

TDecodeResult DecodeJpeg(const std::vector<uint8_t>& jpeg);

}  // namespace fixtures
