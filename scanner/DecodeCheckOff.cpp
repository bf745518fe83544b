/*
 * Without a decoder: no check can decode, each verdict is the default one (not whole), and no
 * seams are found.
 */
#include "scanner/DecodeCheck.h"

bool CanCheckDecoding() {
  return false;
}

TDecodeVerdict CheckDecoding(const uint8_t*, size_t, const std::vector<int64_t>&) {
  return {};
}

TBreakLook LocateBreak(const uint8_t*, size_t, const std::vector<int64_t>&, size_t) {
  return {};
}
