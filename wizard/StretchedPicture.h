#pragma once
// A picture stretched to a box without keeping its proportions, smoothly: each pixel of the
// result averages the source pixels it covers when shrinking, and blends the two nearest
// when growing, as an image control that stretches its picture shows it.

#include "picture/JPEGImage.h"
#include "picture/ThumbnailPages.h"

// `decoded` (rows of red, green, blue) stretched to `width` by `height`; an empty picture
// stays empty.
TThumbnail StretchedPicture(const TDecodedPicture& decoded, int width, int height);
