// The page of found photos: how many thumbnails the wizard shows at once, which is also
// how many pictures are decoded side by side, and the memory their decodes share.
#pragma once

#include <cstddef>

inline constexpr int kPhotosPerPage = 8;

// What the decodes of one page may hold at once: libjpeg's buffers (a progressive photo
// keeps all its coefficients, 72 MB for 24 megapixels) and the decoded pictures. Eight
// ordinary photos decode side by side within it; larger ones decode fewer at a time, and
// a photo that would need more than all of it alone (a damaged or crafted header claiming
// tens of thousands of pixels a side) is not decoded at all.
inline constexpr size_t kPageMemoryBudget = size_t{512} << 20;
