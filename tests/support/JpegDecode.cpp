/*
 * Decodes a JPEG fully in memory with libjpeg, turning its fatal errors into a result instead of
 * an exit. DecodeJpeg rejects empty input itself and otherwise calls DecodeIntoResult. That
 * function installs an error trap that longjmps back and counts warnings silently, then reads
 * every scanline into a one-row buffer. The result is Ok only when decoding finished with no
 * warning.
 */
#include "tests/support/JpegDecode.h"
#include "tools/fixtures/JpegErrorTrap.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace fixtures {
namespace {

// Level -1 is a warning and is counted without printing; trace messages (level 0 and up) are
// dropped.
void CountQuietly(j_common_ptr info, int level) {
  if (level < 0) ++info->err->num_warnings;
}

struct TRawResult {
  bool Finished;
  int Width, Height;
  long Warnings;
  char Message[JMSG_LENGTH_MAX];
};

// libjpeg's longjmp stays in here: no C++ object with a destructor is alive in this function.
void DecodeIntoResult(const unsigned char* data, unsigned long size, TRawResult* result) {
  jpeg_decompress_struct info;
  TErrorTrap trap;
  info.err = jpeg_std_error(&trap.Manager);
  trap.Manager.error_exit = JumpOnError;
  trap.Manager.emit_message = CountQuietly;
  // Reached by longjmp from JumpOnError: record the count and message, then free libjpeg's state.
  if (setjmp(trap.Jump)) {
    result->Warnings = trap.Manager.num_warnings;
    std::snprintf(result->Message, JMSG_LENGTH_MAX, "%s", trap.Message);
    jpeg_destroy_decompress(&info);
    return;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, size);
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  result->Width = int(info.output_width);
  result->Height = int(info.output_height);
  // One-row buffer from libjpeg's image pool, freed with the decompressor; the pixels themselves
  // are discarded.
  JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                             info.output_width * info.output_components, 1);
  while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, row, 1);
  jpeg_finish_decompress(&info);
  result->Warnings = trap.Manager.num_warnings;
  result->Finished = true;
  jpeg_destroy_decompress(&info);
}

}  // namespace

TDecodeResult DecodeJpeg(const std::vector<uint8_t>& jpeg) {
  // Zeroed, so Finished stays false and Message empty unless DecodeIntoResult sets them.
  TRawResult raw{};
  if (jpeg.empty()) return {false, 0, 0, 0, "empty input"};
  DecodeIntoResult(jpeg.data(), static_cast<unsigned long>(jpeg.size()), &raw);
  TDecodeResult result;
  result.Width = raw.Width;
  result.Height = raw.Height;
  result.Warnings = int(raw.Warnings);
  result.Error = raw.Message;
  // A warning makes the result fail even when every scanline was read.
  result.Ok = raw.Finished && raw.Warnings == 0;
  return result;
}

}  // namespace fixtures
