// TJPEGImage: one found photo as a picture, on libjpeg.
//
// Loading reads only the JPEG header and keeps what it tells (size, colour
// space, components, progressive or not); the pixels are decoded only when the
// picture is shown. A picture loaded from a find's temporary file keeps no
// photo bytes at all, only the file name and the header's facts, so thousands
// of finds cost a few hundred bytes each however large their photos are:
// Decode reads the file again, undoing the stored form (every byte's top bit
// flipped) as it reads, a chunk at a time, and asks libjpeg for the smallest
// scale (1/8, 1/4, 1/2 or 1/1) whose output still covers the box asked for.
//
// How the awkward photos show:
// - A file that is not a JPEG fails to load with EJPEGError; the window then
//   loads the error picture instead.
// - An empty temporary file (the store may leave one) loads without error,
//   there being no header to read; the picture is Empty() and Decode throws
//   EJPEGError, so the window shows the error picture for it.
// - A truncated photo decodes to what it holds: libjpeg pads the missing rest
//   (grey) and warns; warnings are not errors. Such a picture has Complete false.
// - A photo whose body fails to decode: if any rows came out, Decode returns
//   them with the rows below left grey and Complete false; if none did (a bad
//   table, an unsupported colour conversion, a progressive photo whose scans
//   cannot be read), Decode throws EJPEGError and the window shows the error
//   picture.
// - A temporary file that cannot be opened or read throws std::system_error
//   naming the file, from loading and from Decode alike.
// - A photo whose decode would need more memory than a page of photos may use
//   (a damaged or crafted header claiming a giant picture) throws EJPEGError
//   before libjpeg allocates its buffers, and the window shows the error picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "picture/PageMemory.h"
#include "rawdisk/DiruruzuzError.h"

// libjpeg's own message for what went wrong, or why a photo is not decoded.
class EJPEGError : public EDiruruzuzError {
 public:
  using EDiruruzuzError::EDiruruzuzError;
};

enum class TJPEGColourSpace { Unknown, Grayscale, RGB, YCbCr, CMYK, YCCK };

// What a JPEG header tells; all zero for a picture with no header.
struct TJPEGHeader {
  int Width = 0;
  int Height = 0;
  int Components = 0;
  TJPEGColourSpace ColourSpace = TJPEGColourSpace::Unknown;
  bool Progressive = false;
};

// Pixels as decoded: Width * Height * 3 bytes, red, green, blue, rows from the top.
struct TDecodedPicture {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Rgb;
  // False when libjpeg padded missing or corrupt data, or decoding stopped early.
  bool Complete = true;
  // The part of its page's memory that the picture holds until its last copy is dropped.
  TPageMemory::TShare PageShare;
};

class TJPEGImage {
 public:
  // Reads the header of a find's temporary file (stored form). Throws
  // EJPEGError on a file that holds no JPEG header, std::system_error when the
  // file cannot be opened or read. On a throw the picture is left as it was.
  void LoadFromStoredFile(const std::string& tempFileName);
  // Plain JPEG bytes, copied and kept: meant for small pictures such as the
  // embedded error picture. Throws EJPEGError as above.
  void LoadFromMemory(const uint8_t* data, size_t size);

  const TJPEGHeader& Header() const { return FHeader; }
  int Width() const { return FHeader.Width; }
  int Height() const { return FHeader.Height; }
  int Components() const { return FHeader.Components; }
  TJPEGColourSpace ColourSpace() const { return FHeader.ColourSpace; }
  bool Progressive() const { return FHeader.Progressive; }
  // True before any load and after loading an empty file.
  bool Empty() const { return FHeader.Width == 0 || FHeader.Height == 0; }
  // Bytes this object holds beyond its own size: the file name or the copy
  // of an in-memory picture.
  size_t HeldBytes() const { return FFileName.capacity() + FBytes.capacity(); }

  // Decodes at the smallest libjpeg scale whose output is at least
  // minWidth x minHeight (full size when even that is smaller). Throws
  // EJPEGError when nothing can be decoded or the decode would need more than
  // the page's whole budget, std::system_error when a stored file cannot be
  // read. The decode takes its share of `page` before libjpeg allocates
  // anything, waiting while the page's other decodes leave too little; the
  // decoded picture keeps the share of its pixels.
  TDecodedPicture Decode(int minWidth, int minHeight, TPageMemory& page) const;
  // One picture alone, within a page's budget (kPageMemoryBudget).
  TDecodedPicture Decode(int minWidth, int minHeight) const;

  // The libjpeg scale denominator (8, 4, 2 or 1) that Decode uses.
  static int ScaleDenominatorFor(int width, int height, int minWidth, int minHeight);

 private:
  std::string FFileName;        // set when loaded from a stored file
  std::vector<uint8_t> FBytes;  // set when loaded from memory
  TJPEGHeader FHeader;
};
