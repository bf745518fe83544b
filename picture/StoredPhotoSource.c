/*
 * Supplies the callbacks of a libjpeg source manager: StoredPhotoSourceAttach installs them and
 * points info->src at the embedded Pub, so each callback casts info->src back to the whole
 * TStoredPhotoSource. FillChunk refills the one chunk buffer from the file and turns it back with
 * FlipTopBits, SkipBytes uses up buffered bytes before seeking the file, and AtStart tells an
 * empty file from a short one.
 */
#include "picture/StoredPhotoSource.h"

#include "scanner/StoredForm.h"

#include <jerror.h>

static void StartReading(j_decompress_ptr info) {
  TStoredPhotoSource* source = (TStoredPhotoSource*)info->src;
  source->AtStart = 1;
}

static boolean FillChunk(j_decompress_ptr info) {
  TStoredPhotoSource* source = (TStoredPhotoSource*)info->src;
  size_t count = fread(source->Chunk, 1, StoredPhotoChunkSize, source->File);
  if (count == 0) {
    if (ferror(source->File)) ERREXIT(info, JERR_FILE_READ);
    /* AtStart is still set only when no fill has given bytes since StartReading, so a file with no
       bytes at all is an error while running out later is only a warning. */
    if (source->AtStart) ERREXIT(info, JERR_INPUT_EMPTY);
    /* Out of data: end the image here, as libjpeg's own file source does. */
    WARNMS(info, JWRN_JPEG_EOF);
    source->Chunk[0] = (JOCTET)0xFF;
    source->Chunk[1] = (JOCTET)JPEG_EOI;
    count = 2;
  } else {
    /* Only bytes read from the file are flipped; the end marker written above is already in JPEG
       form. */
    FlipTopBits(source->Chunk, count);
  }
  source->Pub.next_input_byte = source->Chunk;
  source->Pub.bytes_in_buffer = count;
  source->AtStart = 0;
  return TRUE;
}

static void SkipBytes(j_decompress_ptr info, long count) {
  TStoredPhotoSource* source = (TStoredPhotoSource*)info->src;
  if (count <= 0) return;
  if ((size_t)count <= source->Pub.bytes_in_buffer) {
    source->Pub.next_input_byte += count;
    source->Pub.bytes_in_buffer -= (size_t)count;
    return;
  }
  /* For example, a skip of 20000 with 5000 bytes buffered empties the buffer and seeks the
     remaining 15000 in the file. */
  long beyondChunk = count - (long)source->Pub.bytes_in_buffer;
  source->Pub.bytes_in_buffer = 0;
  /* Seeking past the end is allowed; the next fill then meets the end. */
  if (fseek(source->File, beyondChunk, SEEK_CUR) != 0) ERREXIT(info, JERR_FILE_READ);
}

static void StopReading(j_decompress_ptr info) {
  (void)info;
}

void StoredPhotoSourceAttach(TStoredPhotoSource* source, j_decompress_ptr info, FILE* file) {
  source->Pub.init_source = StartReading;
  source->Pub.fill_input_buffer = FillChunk;
  source->Pub.skip_input_data = SkipBytes;
  source->Pub.resync_to_restart = jpeg_resync_to_restart;
  source->Pub.term_source = StopReading;
  source->Pub.next_input_byte = NULL;
  source->Pub.bytes_in_buffer = 0;
  source->File = file;
  source->AtStart = 1;
  info->src = &source->Pub;
}
