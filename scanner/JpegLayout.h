#pragma once
// A structural parse of a JPEG on the volume, from its SOI: marker segments by their
// length fields, each scan's entropy-coded data up to the next marker, until an EOI met
// as a marker. The carver uses it to tell an end-marker pair inside a header segment from
// the photo's true end, and where a photo's entropy-coded data begins.

#include <cstdint>

#include "rawdisk/DiskBuffer.h"

struct TJpegLayout {
  // First byte of the first scan's entropy-coded data; -1 when the header did not parse
  // up to a scan.
  int64_t ScanDataStart = -1;
  // One past the EOI marker, when the parse reached one after at least one scan; else -1.
  int64_t End = -1;
  // The given end-marker pair lay inside a marker segment that the parse stepped over.
  bool PairInHeaderSegment = false;
};

// Parses the JPEG whose SOI is at `offset`, reading no further than `bound` bytes from it.
// `pairOffset` is where the end-marker walk met its FF D9: once the parse has passed it
// outside any header segment, the rest cannot change the find and the parse stops.
TJpegLayout ParseJpegLayout(TDiskBuffer& buffer, int64_t offset, int64_t pairOffset,
                            int64_t bound);
