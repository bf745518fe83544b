#include "picture/JPEGImage.h"

#include "picture/DecodeWork.h"
#include "picture/JpegGuardedCalls.h"
#include "picture/PhotoPage.h"
#include "picture/StoredPhotoSource.h"

#include <jerror.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>
#include <utility>

namespace {

// libjpeg's own tables and state, its small buffers, our source's chunk.
constexpr uint64_t DecoderFixedBytes = uint64_t{4} << 20;

// Rows that libjpeg never delivered show as mid-grey, as its own padding does.
constexpr JSAMPLE MissingSample = 128;

struct TFileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using TFile = std::unique_ptr<FILE, TFileCloser>;

TFile OpenStoredFile(const std::string& fileName) {
  FILE* file = std::fopen(fileName.c_str(), "rb");
  if (!file)
    throw std::system_error(errno, std::generic_category(), "Cannot open \"" + fileName + "\"");
  return TFile(file);
}

size_t FileSize(FILE* file) {
  struct stat status {};
  return ::fstat(fileno(file), &status) == 0 ? static_cast<size_t>(status.st_size) : 0;
}

// One libjpeg decompression and its input, released whatever happens.
class TDecompression {
 public:
  TDecompression() : FSession(std::make_unique<TJpegSession>()) {
    if (!JpegCreate(FSession.get())) throw EJPEGError(FSession->Error.Message);
  }
  ~TDecompression() { JpegDestroy(FSession.get()); }
  TDecompression(const TDecompression&) = delete;
  TDecompression& operator=(const TDecompression&) = delete;

  TJpegSession* Session() { return FSession.get(); }
  jpeg_decompress_struct& Info() { return FSession->Info; }
  int LastMessageCode() const { return FSession->Error.Pub.msg_code; }
  const char* LastMessage() const { return FSession->Error.Message; }
  long Warnings() const { return FSession->Error.Pub.num_warnings; }

  void ReadStoredFile(FILE* file) {
    FSource = std::make_unique<TStoredPhotoSource>();
    StoredPhotoSourceAttach(FSource.get(), &FSession->Info, file);
  }

 private:
  std::unique_ptr<TJpegSession> FSession;
  std::unique_ptr<TStoredPhotoSource> FSource;
};

// Turns the failure libjpeg just reported into the matching C++ error.
[[noreturn]] void ThrowFailure(const TDecompression& decompression, const std::string& fileName) {
  if (decompression.LastMessageCode() == JERR_FILE_READ && !fileName.empty()) {
    const int reason = errno != 0 ? errno : EIO;
    throw std::system_error(reason, std::generic_category(), "Cannot read \"" + fileName + "\"");
  }
  throw EJPEGError(decompression.LastMessage());
}

// An input with no byte at all is not an error here: there is no header to read.
bool IsEmptyInput(const TDecompression& decompression) {
  return decompression.LastMessageCode() == JERR_INPUT_EMPTY;
}

void ReadMemory(TDecompression& decompression, const uint8_t* data, size_t size) {
  if (!JpegUseMemorySource(decompression.Session(), data, static_cast<unsigned long>(size)))
    ThrowFailure(decompression, {});
}

// Reads the header; false when the input holds nothing.
bool ReadHeader(TDecompression& decompression, const std::string& fileName) {
  if (JpegReadHeader(decompression.Session())) return true;
  if (IsEmptyInput(decompression)) return false;
  ThrowFailure(decompression, fileName);
}

TJPEGColourSpace ColourSpaceOf(J_COLOR_SPACE space) {
  switch (space) {
    case JCS_GRAYSCALE:
      return TJPEGColourSpace::Grayscale;
    case JCS_RGB:
      return TJPEGColourSpace::RGB;
    case JCS_YCbCr:
      return TJPEGColourSpace::YCbCr;
    case JCS_CMYK:
      return TJPEGColourSpace::CMYK;
    case JCS_YCCK:
      return TJPEGColourSpace::YCCK;
    default:
      return TJPEGColourSpace::Unknown;
  }
}

TJPEGHeader HeaderOf(const jpeg_decompress_struct& info) {
  TJPEGHeader header;
  header.Width = static_cast<int>(info.image_width);
  header.Height = static_cast<int>(info.image_height);
  header.Components = info.num_components;
  header.ColourSpace = ColourSpaceOf(info.jpeg_color_space);
  header.Progressive = info.progressive_mode != 0;
  return header;
}

bool IsInk(J_COLOR_SPACE space) {
  return space == JCS_CMYK || space == JCS_YCCK;
}

uint64_t RoundUp(uint64_t value, uint64_t step) {
  return step == 0 ? value : (value + step - 1) / step * step;
}

// What decoding this header at its chosen scale holds at most, from the header alone:
// - a progressive photo, or one whose components come in separate scans, keeps every
//   coefficient of the whole picture: 64 of 2 bytes for each 8x8 block of each
//   component, the blocks rounded up to whole MCUs. A 4 KiB header claiming
//   13300 x 13300 asks for a gigabyte of them;
// - the rows of samples libjpeg works on, a few block rows of each component;
// - our output: the scaled picture in its output components, the row pointers, and the
//   RGB copy of an ink photo.
uint64_t DecodeMemoryNeeded(const jpeg_decompress_struct& info) {
  const bool wholePicture = info.progressive_mode || info.comps_in_scan < info.num_components;
  uint64_t coefficients = 0;
  uint64_t workingRows = 0;
  for (int i = 0; i < info.num_components; ++i) {
    const jpeg_component_info& component = info.comp_info[i];
    const uint64_t blocksWide =
        RoundUp(component.width_in_blocks, uint64_t(component.h_samp_factor));
    const uint64_t blocksHigh =
        RoundUp(component.height_in_blocks, uint64_t(component.v_samp_factor));
    if (wholePicture) coefficients += blocksWide * blocksHigh * DCTSIZE2 * sizeof(JCOEF);
    workingRows += blocksWide * DCTSIZE * uint64_t(component.v_samp_factor) * DCTSIZE * 4;
  }
  const uint64_t denominator = info.scale_denom == 0 ? 1 : info.scale_denom;
  const uint64_t outputWidth = (info.image_width + denominator - 1) / denominator;
  const uint64_t outputHeight = (info.image_height + denominator - 1) / denominator;
  const uint64_t outputComponents = info.out_color_space == JCS_CMYK ? 4 : 3;
  const uint64_t rgbCopy = info.out_color_space == JCS_CMYK ? outputWidth * outputHeight * 3 : 0;
  const uint64_t output =
      outputWidth * outputHeight * outputComponents + outputHeight * sizeof(JSAMPROW) + rgbCopy;
  return coefficients + workingRows + output + DecoderFixedBytes;
}

std::string MiB(uint64_t bytes) {
  return std::to_string((bytes + (uint64_t{1} << 20) - 1) >> 20) + " MiB";
}

// libjpeg gives ink photos as CMYK only; Adobe's files store the inks inverted.
std::vector<uint8_t> InkToRgb(const std::vector<JSAMPLE>& cmyk, bool adobeInverted) {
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
TDecodedPicture ReadRows(TDecompression& decompression, const std::string& fileName) {
  jpeg_decompress_struct& info = decompression.Info();
  const JDIMENSION height = info.output_height;
  const size_t rowSize = size_t(info.output_width) * size_t(info.output_components);
  std::vector<JSAMPLE> samples(rowSize * height, MissingSample);
  std::vector<JSAMPROW> rows(height);
  for (JDIMENSION row = 0; row < height; ++row) rows[row] = samples.data() + row * rowSize;

  TDecodedPicture picture;
  picture.Width = static_cast<int>(info.output_width);
  picture.Height = static_cast<int>(height);
  JDIMENSION done = 0;
  while (done < height) {
    JDIMENSION read = 0;
    if (!JpegReadRows(decompression.Session(), rows.data() + done, height - done, &read)) {
      if (done == 0) ThrowFailure(decompression, fileName);
      picture.Complete = false;
      break;
    }
    if (read == 0) {  // only a source that suspends stops like this; ours never do
      picture.Complete = false;
      break;
    }
    done += read;
  }
  if (decompression.Warnings() > 0) picture.Complete = false;
  picture.Rgb = info.out_color_space == JCS_CMYK ? InkToRgb(samples, info.saw_Adobe_marker != 0)
                                                 : std::move(samples);
  return picture;
}

}  // namespace

void TJPEGImage::LoadFromStoredFile(const std::string& tempFileName) {
  TFile file = OpenStoredFile(tempFileName);
  TDecompression decompression;
  decompression.ReadStoredFile(file.get());
  TJPEGImage loaded;
  loaded.FFileName = tempFileName;
  if (ReadHeader(decompression, tempFileName)) loaded.FHeader = HeaderOf(decompression.Info());
  *this = std::move(loaded);
}

void TJPEGImage::LoadFromMemory(const uint8_t* data, size_t size) {
  TJPEGImage loaded;
  if (size > 0) {
    TDecompression decompression;
    ReadMemory(decompression, data, size);
    if (ReadHeader(decompression, {})) loaded.FHeader = HeaderOf(decompression.Info());
    loaded.FBytes.assign(data, data + size);
  }
  *this = std::move(loaded);
}

int TJPEGImage::ScaleDenominatorFor(int width, int height, int minWidth, int minHeight) {
  for (int denominator : {8, 4, 2}) {
    // libjpeg rounds scaled sizes up.
    const int scaledWidth = (width + denominator - 1) / denominator;
    const int scaledHeight = (height + denominator - 1) / denominator;
    if (scaledWidth >= minWidth && scaledHeight >= minHeight) return denominator;
  }
  return 1;
}

TDecodedPicture TJPEGImage::Decode(int minWidth, int minHeight) const {
  TPageMemory alone(kPageMemoryBudget);
  return Decode(minWidth, minHeight, alone);
}

TDecodedPicture TJPEGImage::Decode(int minWidth, int minHeight, TPageMemory& page) const {
  if (Empty()) throw EJPEGError("The photo holds no picture");
  TFile file;
  TDecompression decompression;
  size_t size = FBytes.size();
  if (!FFileName.empty()) {
    file = OpenStoredFile(FFileName);
    size = FileSize(file.get());
    decompression.ReadStoredFile(file.get());
  } else {
    ReadMemory(decompression, FBytes.data(), FBytes.size());
  }
  // The header is read again: the file is what is decoded, whatever it held at load.
  if (!ReadHeader(decompression, FFileName))
    throw EJPEGError("The photo file \"" + FFileName + "\" is empty");
  jpeg_decompress_struct& info = decompression.Info();
  info.scale_num = 1;
  info.scale_denom = static_cast<unsigned>(ScaleDenominatorFor(static_cast<int>(info.image_width),
                                                               static_cast<int>(info.image_height),
                                                               minWidth, minHeight));
  info.out_color_space = IsInk(info.jpeg_color_space) ? JCS_CMYK : JCS_RGB;
  const uint64_t needed = DecodeMemoryNeeded(info);
  if (needed > page.Budget())
    throw EJPEGError("The photo is too large to show: decoding it would take " + MiB(needed) +
                     ", more than the " + MiB(page.Budget()) + " a page of photos may use");
  // Refused before any memory is taken for the picture; the decode itself is bounded too.
  if (BlocksClaimed(info) > DecodeBlockBudget(size))
    throw EJPEGError("The photo cannot be shown: its header claims " +
                     std::to_string(info.image_width) + " x " + std::to_string(info.image_height) +
                     " pixels, far more than its " + std::to_string(size) + " bytes can hold");
  LimitDecodeWork(*decompression.Session(), size);
  TPageMemory::TShare share = page.Take(static_cast<size_t>(needed));
  // libjpeg's own guard: buffers beyond the share fail the decode instead of growing.
  info.mem->max_memory_to_use = static_cast<long>(needed);
  if (!JpegStartDecompress(decompression.Session())) ThrowFailure(decompression, FFileName);
  TDecodedPicture picture = ReadRows(decompression, FFileName);
  share.ShrinkTo(picture.Rgb.capacity());
  picture.PageShare = std::move(share);
  return picture;
}
