/*
 * Each libjpeg call that can fail is made from a small function with its own setjmp, and
 * JumpBackWithMessage, set as libjpeg's error_exit, formats the message into the session and jumps
 * back there, so that function returns 0. A progress monitor counts blocks and scans against the
 * bounds JpegLimitWork sets, and it fails through the same jump. JpegCreate must come first, since
 * it sets up the error manager every later call jumps through. The source, header, limit, start
 * and row calls then work on that one session.
 */
#include "picture/JpegGuardedCalls.h"

#include <stdio.h>
#include <string.h>

static void JumpBackWithMessage(j_common_ptr info) {
  TJpegErrorManager* error = (TJpegErrorManager*)info->err;
  (*info->err->format_message)(info, error->Message);
  /* error_exit must not return. This jump lands at the setjmp of whichever guarded call is under
     way, which then returns 0. */
  longjmp(error->Jump, 1);
}

/* Warnings are counted by libjpeg; printing them to stderr helps nobody. */
static void KeepQuiet(j_common_ptr info) {
  (void)info;
}

int JpegCreate(TJpegSession* session) {
  /* The zeroing leaves Info.progress NULL, so no monitor runs until JpegLimitWork sets one. It
     also starts BlocksCounted at 0. */
  memset(session, 0, sizeof *session);
  session->Info.err = jpeg_std_error(&session->Error.Pub);
  session->Error.Pub.error_exit = JumpBackWithMessage;
  session->Error.Pub.output_message = KeepQuiet;
  /* The setjmp is taken before the create, so a failure inside jpeg_create_decompress lands here
     and not at a stale jump buffer. */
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
  /* A NULL result with no jump also counts as failure. */
  return *arrays != NULL;
}

int JpegAccessBlockRow(TJpegSession* session, jvirt_barray_ptr array, JDIMENSION row, JBLOCKARRAY* blocks) {
  j_common_ptr common = (j_common_ptr)&session->Info;
  *blocks = NULL;
  if (setjmp(session->Error.Jump)) return 0;
  *blocks = (*session->Info.mem->access_virt_barray)(common, array, row, 1, FALSE);
  return 1;
}

static void FailWithReason(TJpegSession* session, const char* reason) {
  snprintf(session->Error.Message, sizeof session->Error.Message, "%s", reason);
  /* The code is cleared so that the C++ side, which tests for JERR_FILE_READ and JERR_INPUT_EMPTY,
     takes this as a plain decode error with this message. */
  session->Error.Pub.msg_code = 0;
  longjmp(session->Error.Jump, 1);
}

/* The blocks of one row of MCUs of the frame, all its components. */
static unsigned long long BlocksPerRow(j_decompress_ptr info) {
  unsigned long long blocks = 0;
  int component;
  for (component = 0; component < info->num_components; ++component) {
    const jpeg_component_info* each = &info->comp_info[component];
    /* An MCU row covers v_samp_factor rows of a component's blocks. For example, a 640-wide 4:2:0
       photo gives 80×2 for Y plus 40×1 each for Cb and Cr, so 240 blocks. */
    blocks += (unsigned long long)each->width_in_blocks * (unsigned long long)each->v_samp_factor;
  }
  return blocks;
}

/* libjpeg calls the monitor from inside the guarded call under way, whose setjmp
 * the failure returns to. The session begins with Info, so the two share an address. */
void JpegCountWork(TJpegSession* session) {
  const unsigned long long row = BlocksPerRow(&session->Info);
  /* input_scan_number rises with each scan read, so a stream of endless empty scans is cut off
     here. */
  if (session->Info.input_scan_number > session->MostScans)
    FailWithReason(session, "The photo holds more scans than any photo needs");
  /* The check comes before the subtraction, so BlocksLeft never wraps below zero. */
  if (row > session->BlocksLeft)
    FailWithReason(session, "The photo claims more picture than its data can hold");
  session->BlocksLeft -= row;
  session->BlocksCounted += row;
}

static void CountWork(j_common_ptr common) {
  JpegCountWork((TJpegSession*)common);
}

void JpegLimitWork(TJpegSession* session, unsigned long long mostBlocks, int mostScans) {
  session->BlocksLeft = mostBlocks;
  session->MostScans = mostScans;
  /* The monitor only runs once Info.progress points at it, which is set last. */
  session->Progress.progress_monitor = CountWork;
  session->Info.progress = &session->Progress;
}

/* jpeg_destroy_decompress only frees memory and cannot fail. */
void JpegDestroy(TJpegSession* session) {
  jpeg_destroy_decompress(&session->Info);
}
