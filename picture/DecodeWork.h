#pragma once
// How much work one decode of a photo may do, for the scan's checks and the thumbnails alike.
// A header can claim 65500 x 65500 pixels in a few hundred bytes, or a photo hold thousands of
// empty scans: the cost lies in the blocks the decoder goes through, not in the bytes read,
// so the bound is counted in blocks. Real photos carry several bytes of data per 8x8 block;
// a find that claims far more blocks than its bytes can carry is spent before it costs.

#include <cstddef>
#include <cstdint>

#include "picture/JpegGuardedCalls.h"

// No photo is made of more scans than this; a progressive one has about ten.
inline constexpr int kMostScans = 100;
// Blocks a decode may go through per byte of the photo, and beyond that, for the few rows a
// header alone may cost. Counted as JpegLimitWork counts: a frame's row of blocks per step.
inline constexpr uint64_t kBlocksPerByte = 64;
inline constexpr uint64_t kBlocksForAnyPhoto = uint64_t{1} << 20;

// The blocks a decode of a photo of `bytes` bytes may go through.
inline uint64_t DecodeBlockBudget(size_t bytes) {
  return kBlocksForAnyPhoto + kBlocksPerByte * bytes;
}

// Bounds the session's decode of a photo of `bytes` bytes (see JpegLimitWork).
inline void LimitDecodeWork(TJpegSession& session, size_t bytes) {
  JpegLimitWork(&session, DecodeBlockBudget(bytes), kMostScans);
}

// The blocks of every component of the frame whose header the session read: what one pass
// over the picture goes through.
inline uint64_t BlocksClaimed(const jpeg_decompress_struct& info) {
  uint64_t blocks = 0;
  for (int component = 0; component < info.num_components; ++component) {
    const jpeg_component_info& each = info.comp_info[component];
    blocks += uint64_t{each.width_in_blocks} * each.height_in_blocks;
  }
  return blocks;
}
