/* The libjpeg calls that can fail, each guarded by its own setjmp.
 *
 * libjpeg reports a fatal error by calling the error manager's error_exit,
 * which must not return. Ours formats the message and longjmps back into the
 * one small C function below that made the call; that function then returns
 * 0 and the C++ caller throws. No C++ frame lies between a setjmp and its
 * longjmp, so no destructor is ever skipped, and nothing calls exit(). */
#ifndef DIRURUZUZ_PICTURE_JPEGGUARDEDCALLS_H
#define DIRURUZUZ_PICTURE_JPEGGUARDEDCALLS_H

#include <setjmp.h>
#include <stdio.h>

#include <jpeglib.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TJpegErrorManager {
  struct jpeg_error_mgr Pub;
  jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
} TJpegErrorManager;

/* One decompression: the libjpeg state and the error manager it reports to.
 * A plain struct so that it can be set up and torn down from C++. */
typedef struct TJpegSession {
  struct jpeg_decompress_struct Info;
  TJpegErrorManager Error;
  /* The bound on the decode's work that JpegLimitWork sets. */
  struct jpeg_progress_mgr Progress;
  unsigned long long BlocksLeft;
  unsigned long long BlocksCounted;
  int MostScans;
} TJpegSession;

/* Each returns 1 on success; on failure 0, with the reason in
 * session->Error.Message. Warnings (corrupt or missing data that libjpeg
 * pads over) are counted in session->Error.Pub.num_warnings, never fatal. */
int JpegCreate(TJpegSession* session);
int JpegUseMemorySource(TJpegSession* session, const unsigned char* data, unsigned long size);
int JpegReadHeader(TJpegSession* session);
int JpegStartDecompress(TJpegSession* session);
int JpegReadRows(TJpegSession* session, JSAMPARRAY rows, JDIMENSION maxRows, JDIMENSION* rowsRead);
int JpegFinishDecompress(TJpegSession* session);
/* All the coefficients of the photo, every scan read, without producing pixels
 * (libjpeg's transcoding road); *arrays holds one array per component. */
int JpegReadCoefficients(TJpegSession* session, jvirt_barray_ptr** arrays);
/* One row of a component's blocks from those arrays. */
int JpegAccessBlockRow(TJpegSession* session, jvirt_barray_ptr array, JDIMENSION row, JBLOCKARRAY* blocks);
/* Bounds the work of the decode, which a crafted header could make endless: at
 * every step of libjpeg's progress (a row of blocks of a scan read, or of the
 * picture put out) the blocks of one row of the whole frame are counted against
 * mostBlocks, and the scans read against mostScans. Past either the guarded
 * call under way fails, saying why. Call after JpegCreate, before the decode. */
void JpegLimitWork(TJpegSession* session, unsigned long long mostBlocks, int mostScans);
/* The count JpegLimitWork installs, for a progress monitor of the caller's own that
 * replaces libjpeg's pointer to it: called first thing from that monitor. */
void JpegCountWork(TJpegSession* session);
void JpegDestroy(TJpegSession* session);

#ifdef __cplusplus
}
#endif

#endif
