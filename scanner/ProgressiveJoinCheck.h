#pragma once
// The decode that proves a progressive photo put together from pieces whole. Its rows come
// only once every scan is read, so no row can show where a piece began; instead its
// coefficients are read scan by scan, noting how far into the photo the decoder was when
// each band of blocks of each scan was done. The whole photo must decode without a fault,
// every scan ending exactly where its data ends, up to its end-of-image marker; and at each
// join, the scan that the join falls in must carry on without a seam in what that scan
// adds to the blocks: their averages for the first scan of averages, the energy of the
// scan's coefficients for a later one.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scanner/DecodeCheck.h"

// Progressive photos of more pixels than this are not tried at a join: the decoder keeps
// all their coefficients (up to 6 bytes a pixel), which must stay well within the memory
// one check may take. Such a photo keeps the end-marker walk's result.
constexpr int64_t kProgressiveJoinPixels = 48'000'000;

TDecodeVerdict CheckProgressiveJoins(const uint8_t* photo, size_t size,
                                     const std::vector<int64_t>& joins);
