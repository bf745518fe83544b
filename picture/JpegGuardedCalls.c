#include "picture/JpegGuardedCalls.h"

#include <string.h>

static void JumpBackWithMessage(j_common_ptr info) {
  TJpegErrorManager* error = (TJpegErrorManager*)info->err;
  (*info->err->format_message)(info, error->Message);
  longjmp(error->Jump, 1);
}

/* Warnings are counted by libjpeg; printing them to stderr helps nobody. */
static void KeepQuiet(j_common_ptr info) {
  (void)info;
}

int JpegCreate(TJpegSession* session) {
  memset(session, 0, sizeof *session);
  session->Info.err = jpeg_std_error(&session->Error.Pub);
  session->Error.Pub.error_exit = JumpBackWithMessage;
  session->Error.Pub.output_message = KeepQuiet;
  if (setjmp(session->Error.Jump)) return 0;
  jpeg_create_decompress(&session->Info);
  return 1;
}

int JpegUseMemorySource(TJpegSession* session, const unsigned char* data, unsigned long size) {
  if (setjmp(session->Error.Jump)) return 0;
  jpeg_mem_src(&session->Info, data, size);
  return 1;
}

int JpegReadHeader(TJpegSession* session) {
  if (setjmp(session->Error.Jump)) return 0;
  jpeg_read_header(&session->Info, TRUE);
  return 1;
}

int JpegStartDecompress(TJpegSession* session) {
  if (setjmp(session->Error.Jump)) return 0;
  jpeg_start_decompress(&session->Info);
  return 1;
}

int JpegReadRows(TJpegSession* session, JSAMPARRAY rows, JDIMENSION maxRows, JDIMENSION* rowsRead) {
  *rowsRead = 0;
  if (setjmp(session->Error.Jump)) return 0;
  *rowsRead = jpeg_read_scanlines(&session->Info, rows, maxRows);
  return 1;
}

int JpegFinishDecompress(TJpegSession* session) {
  if (setjmp(session->Error.Jump)) return 0;
  jpeg_finish_decompress(&session->Info);
  return 1;
}

int JpegReadCoefficients(TJpegSession* session, jvirt_barray_ptr** arrays) {
  *arrays = NULL;
  if (setjmp(session->Error.Jump)) return 0;
  *arrays = jpeg_read_coefficients(&session->Info);
  return *arrays != NULL;
}

int JpegAccessBlockRow(TJpegSession* session, jvirt_barray_ptr array, JDIMENSION row, JBLOCKARRAY* blocks) {
  j_common_ptr common = (j_common_ptr)&session->Info;
  *blocks = NULL;
  if (setjmp(session->Error.Jump)) return 0;
  *blocks = (*session->Info.mem->access_virt_barray)(common, array, row, 1, FALSE);
  return 1;
}

/* jpeg_destroy_decompress only frees memory and cannot fail. */
void JpegDestroy(TJpegSession* session) {
  jpeg_destroy_decompress(&session->Info);
}
