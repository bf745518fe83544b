#include "wizard/windows/ThumbnailBitmap.h"

#include <algorithm>

namespace {

// The source span [first, last) that destination pixel `index` of `count` covers in a
// source of `length` pixels; never empty.
void Span(int index, int count, int length, int& first, int& last) {
  first = static_cast<int>(static_cast<int64_t>(index) * length / count);
  last = static_cast<int>(static_cast<int64_t>(index + 1) * length / count);
  last = std::max(last, first + 1);
}

}  // namespace

Win32Gui::TBitmapPixels StretchedBitmap(const std::vector<uint8_t>& rgb, int width, int height,
                                        int toWidth, int toHeight) {
  Win32Gui::TBitmapPixels bitmap;
  if (width <= 0 || height <= 0 || toWidth <= 0 || toHeight <= 0 ||
      rgb.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 3)
    return bitmap;
  const size_t stride = (static_cast<size_t>(toWidth) * 3 + 3) / 4 * 4;
  bitmap.Width = toWidth;
  bitmap.Height = toHeight;
  bitmap.Bgr.assign(stride * static_cast<size_t>(toHeight), 0);
  for (int y = 0; y < toHeight; ++y) {
    int top, bottom;
    Span(y, toHeight, height, top, bottom);
    // Device-independent bitmaps keep their rows bottom-up.
    uint8_t* row = bitmap.Bgr.data() + stride * static_cast<size_t>(toHeight - 1 - y);
    for (int x = 0; x < toWidth; ++x) {
      int left, right;
      Span(x, toWidth, width, left, right);
      uint64_t sum[3] = {0, 0, 0};
      for (int sy = top; sy < bottom; ++sy) {
        const uint8_t* source = rgb.data() + (static_cast<size_t>(sy) * width + left) * 3;
        for (int sx = left; sx < right; ++sx, source += 3)
          for (int c = 0; c < 3; ++c) sum[c] += source[c];
      }
      const uint64_t count = static_cast<uint64_t>(bottom - top) * static_cast<uint64_t>(right - left);
      uint8_t* pixel = row + static_cast<size_t>(x) * 3;
      pixel[0] = static_cast<uint8_t>((sum[2] + count / 2) / count);  // blue
      pixel[1] = static_cast<uint8_t>((sum[1] + count / 2) / count);  // green
      pixel[2] = static_cast<uint8_t>((sum[0] + count / 2) / count);  // red
    }
  }
  return bitmap;
}

namespace {

constexpr int kMarkSide = 18;

// Pixel (x, y), y counted from the top, of a bottom-up bitmap.
uint8_t* PixelAt(Win32Gui::TBitmapPixels& bitmap, int x, int y) {
  const size_t stride = (static_cast<size_t>(bitmap.Width) * 3 + 3) / 4 * 4;
  return bitmap.Bgr.data() + stride * static_cast<size_t>(bitmap.Height - 1 - y) +
         static_cast<size_t>(x) * 3;
}

// Within the mark's square: its rim, the bar of the "!" and its dot are white.
bool WhiteInMark(int x, int y) {
  const bool rim = x == 0 || y == 0 || x == kMarkSide - 1 || y == kMarkSide - 1;
  const bool column = x >= 8 && x <= 9;
  const bool bar = column && y >= 4 && y <= 10;
  const bool dot = column && y >= 12 && y <= 13;
  return rim || bar || dot;
}

}  // namespace

void PaintDamageMark(Win32Gui::TBitmapPixels& bitmap) {
  constexpr int kMargin = 2;
  if (bitmap.Width < kMarkSide + kMargin || bitmap.Height < kMarkSide + kMargin) return;
  const int left = bitmap.Width - kMarkSide - kMargin;
  for (int y = 0; y < kMarkSide; ++y) {
    for (int x = 0; x < kMarkSide; ++x) {
      uint8_t* pixel = PixelAt(bitmap, left + x, kMargin + y);
      const bool white = WhiteInMark(x, y);
      pixel[0] = white ? 0xFF : 0x00;  // blue
      pixel[1] = white ? 0xFF : 0x00;  // green
      pixel[2] = white ? 0xFF : 0xC0;  // red
    }
  }
}
