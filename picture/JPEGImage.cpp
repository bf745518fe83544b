#include "picture/JPEGImage.h"

#include "picture/JpegGuardedCalls.h"
#include "picture/StoredPhotoSource.h"

#include <jerror.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>
#include <utility>

namespace {

// A progressive photo keeps all its coefficients while it decodes: 72 MB for
// 24 megapixels. A damaged header may claim 65535 x 65535 (13 GB); past this
// limit libjpeg fails instead of taking the machine's memory.
constexpr long DecoderMemoryLimit = 1L << 30;

// Rows that libjpeg never delivered show as mid-grey, as its own padding does.
constexpr JSAMPLE MissingSample = 128;

struct TFileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using TFile = std::unique_ptr<FILE, TFileCloser>;

TFile OpenStoredFile(const std::string& fileName)
{
  FILE* file = std::fopen(fileName.c_str(), "rb");
  if (!file)
    throw std::system_error(errno, std::generic_category(), "Cannot open \"" + fileName + "\"");
  return TFile(file);
}

// One libjpeg decompression and its input, released whatever happens.
class TDecompression {
public:
  TDecompression() : FSession(std::make_unique<TJpegSession>())
  {
    if (!JpegCreate(FSession.get()))
      throw EJPEGError(FSession->Error.Message);
  }
  ~TDecompression() { JpegDestroy(FSession.get()); }
  TDecompression(const TDecompression&) = delete;
  TDecompression& operator=(const TDecompression&) = delete;

  TJpegSession* Session() { return FSession.get(); }
  jpeg_decompress_struct& Info() { return FSession->Info; }
  int LastMessageCode() const { return FSession->Error.Pub.msg_code; }
  const char* LastMessage() const { return FSession->Error.Message; }
  long Warnings() const { return FSession->Error.Pub.num_warnings; }

  void ReadStoredFile(FILE* file)
  {
    FSource = std::make_unique<TStoredPhotoSource>();
    StoredPhotoSourceAttach(FSource.get(), &FSession->Info, file);
  }

private:
  std::unique_ptr<TJpegSession> FSession;
  std::unique_ptr<TStoredPhotoSource> FSource;
};

// Turns the failure libjpeg just reported into the matching C++ error.
[[noreturn]] void ThrowFailure(const TDecompression& decompression, const std::string& fileName)
{
  if (decompression.LastMessageCode() == JERR_FILE_READ && !fileName.empty()) {
    const int reason = errno != 0 ? errno : EIO;
    throw std::system_error(reason, std::generic_category(), "Cannot read \"" + fileName + "\"");
  }
  throw EJPEGError(decompression.LastMessage());
}

// An input with no byte at all is not an error here: there is no header to read.
bool IsEmptyInput(const TDecompression& decompression)
{
  return decompression.LastMessageCode() == JERR_INPUT_EMPTY;
}

void ReadMemory(TDecompression& decompression, const uint8_t* data, size_t size)
{
  if (!JpegUseMemorySource(decompression.Session(), data, static_cast<unsigned long>(size)))
    ThrowFailure(decompression, {});
}

// Reads the header; false when the input holds nothing.
bool ReadHeader(TDecompression& decompression, const std::string& fileName)
{
  if (JpegReadHeader(decompression.Session()))
    return true;
  if (IsEmptyInput(decompression))
    return false;
  ThrowFailure(decompression, fileName);
}

TJPEGColourSpace ColourSpaceOf(J_COLOR_SPACE space)
{
  switch (space) {
  case JCS_GRAYSCALE: return TJPEGColourSpace::Grayscale;
  case JCS_RGB: return TJPEGColourSpace::RGB;
  case JCS_YCbCr: return TJPEGColourSpace::YCbCr;
  case JCS_CMYK: return TJPEGColourSpace::CMYK;
  case JCS_YCCK: return TJPEGColourSpace::YCCK;
  default: return TJPEGColourSpace::Unknown;
  }
}

TJPEGHeader HeaderOf(const jpeg_decompress_struct& info)
{
  TJPEGHeader header;
  header.Width = static_cast<int>(info.image_width);
  header.Height = static_cast<int>(info.image_height);
  header.Components = info.num_components;
  header.ColourSpace = ColourSpaceOf(info.jpeg_color_space);
  header.Progressive = info.progressive_mode != 0;
  return header;
}

bool IsInk(J_COLOR_SPACE space)
{
  return space == JCS_CMYK || space == JCS_YCCK;
}

// libjpeg gives ink photos as CMYK only; Adobe's files store the inks inverted.
std::vector<uint8_t> InkToRgb(const std::vector<JSAMPLE>& cmyk, bool adobeInverted)
{
  std::vector<uint8_t> rgb(cmyk.size() / 4 * 3);
  for (size_t pixel = 0; pixel < cmyk.size() / 4; ++pixel) {
    const JSAMPLE* ink = &cmyk[pixel * 4];
    const unsigned black = adobeInverted ? ink[3] : 255u - ink[3];
    for (int channel = 0; channel < 3; ++channel) {
      const unsigned light = adobeInverted ? ink[channel] : 255u - ink[channel];
      rgb[pixel * 3 + channel] = static_cast<uint8_t>(light * black / 255u);
    }
  }
  return rgb;
}

// Pulls every output row out of a started decompression. Rows that an error
// cut off stay grey; an error before the first row is thrown.
TDecodedPicture ReadRows(TDecompression& decompression, const std::string& fileName)
{
  jpeg_decompress_struct& info = decompression.Info();
  const JDIMENSION height = info.output_height;
  const size_t rowSize = size_t(info.output_width) * size_t(info.output_components);
  std::vector<JSAMPLE> samples(rowSize * height, MissingSample);
  std::vector<JSAMPROW> rows(height);
  for (JDIMENSION row = 0; row < height; ++row)
    rows[row] = samples.data() + row * rowSize;

  TDecodedPicture picture;
  picture.Width = static_cast<int>(info.output_width);
  picture.Height = static_cast<int>(height);
  JDIMENSION done = 0;
  while (done < height) {
    JDIMENSION read = 0;
    if (!JpegReadRows(decompression.Session(), rows.data() + done, height - done, &read)) {
      if (done == 0)
        ThrowFailure(decompression, fileName);
      picture.Complete = false;
      break;
    }
    if (read == 0) { // only a source that suspends stops like this; ours never do
      picture.Complete = false;
      break;
    }
    done += read;
  }
  if (decompression.Warnings() > 0)
    picture.Complete = false;
  picture.Rgb = info.out_color_space == JCS_CMYK ? InkToRgb(samples, info.saw_Adobe_marker != 0)
                                                : std::move(samples);
  return picture;
}

} // namespace

void TJPEGImage::LoadFromStoredFile(const std::string& tempFileName)
{
  TFile file = OpenStoredFile(tempFileName);
  TDecompression decompression;
  decompression.ReadStoredFile(file.get());
  TJPEGImage loaded;
  loaded.FFileName = tempFileName;
  if (ReadHeader(decompression, tempFileName))
    loaded.FHeader = HeaderOf(decompression.Info());
  *this = std::move(loaded);
}

void TJPEGImage::LoadFromMemory(const uint8_t* data, size_t size)
{
  TJPEGImage loaded;
  if (size > 0) {
    TDecompression decompression;
    ReadMemory(decompression, data, size);
    if (ReadHeader(decompression, {}))
      loaded.FHeader = HeaderOf(decompression.Info());
    loaded.FBytes.assign(data, data + size);
  }
  *this = std::move(loaded);
}

int TJPEGImage::ScaleDenominatorFor(int width, int height, int minWidth, int minHeight)
{
  for (int denominator : {8, 4, 2}) {
    // libjpeg rounds scaled sizes up.
    const int scaledWidth = (width + denominator - 1) / denominator;
    const int scaledHeight = (height + denominator - 1) / denominator;
    if (scaledWidth >= minWidth && scaledHeight >= minHeight)
      return denominator;
  }
  return 1;
}

TDecodedPicture TJPEGImage::Decode(int minWidth, int minHeight) const
{
  if (Empty())
    throw EJPEGError("The photo holds no picture");
  TFile file;
  TDecompression decompression;
  if (!FFileName.empty()) {
    file = OpenStoredFile(FFileName);
    decompression.ReadStoredFile(file.get());
  } else {
    ReadMemory(decompression, FBytes.data(), FBytes.size());
  }
  // The header is read again: the file is what is decoded, whatever it held at load.
  if (!ReadHeader(decompression, FFileName))
    throw EJPEGError("The photo file \"" + FFileName + "\" is empty");
  jpeg_decompress_struct& info = decompression.Info();
  info.mem->max_memory_to_use = DecoderMemoryLimit;
  info.scale_num = 1;
  info.scale_denom = static_cast<unsigned>(ScaleDenominatorFor(
      static_cast<int>(info.image_width), static_cast<int>(info.image_height), minWidth, minHeight));
  info.out_color_space = IsInk(info.jpeg_color_space) ? JCS_CMYK : JCS_RGB;
  if (!JpegStartDecompress(decompression.Session()))
    ThrowFailure(decompression, FFileName);
  return ReadRows(decompression, FFileName);
}
