#pragma once
// A decoded photo stretched to fill its image control, as the control's bitmap.

#include <cstdint>
#include <vector>

#include "wizard/windows/Win32Gui.h"

// `rgb` holds `width` * `height` pixels of red, green and blue bytes, rows from the top.
// The result is `toWidth` by `toHeight` pixels, stretched without keeping the aspect ratio:
// each pixel the average of the source pixels it covers, or the nearest one when enlarging.
// An empty source gives an empty bitmap.
Win32Gui::TBitmapPixels StretchedBitmap(const std::vector<uint8_t>& rgb, int width, int height,
                                        int toWidth, int toHeight);

// Paints the mark of a photo that is damaged or was put together from pieces into the
// bitmap's top right corner: a red square with a white rim and a white "!", as the Qt face
// shows it. A bitmap too small for it is left as it is.
void PaintDamageMark(Win32Gui::TBitmapPixels& bitmap);
