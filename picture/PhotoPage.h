// The page of found photos: how many thumbnails the wizard shows at once, which is also
// how many pictures are decoded side by side.
#pragma once

inline constexpr int kPhotosPerPage = 8;
