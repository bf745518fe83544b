/* A libjpeg source manager that reads a find's temporary file in its stored
 * form (scanner/StoredForm.h) and hands libjpeg the JPEG bytes.
 *
 * It reads the file a chunk at a time and flips the bits as it goes, so a
 * photo of any size costs one chunk of memory while it is read. Large skips
 * (an Exif block, say) seek past the bytes instead of reading them. The end
 * of the file before the end of the JPEG is a warning, as with libjpeg's own
 * sources: libjpeg pads the missing data, so a short file shows what it holds.
 * A read failure is a libjpeg error. */
#ifndef DIRURUZUZ_PICTURE_STOREDPHOTOSOURCE_H
#define DIRURUZUZ_PICTURE_STOREDPHOTOSOURCE_H

#include <stdio.h>

#include <jpeglib.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { StoredPhotoChunkSize = 16384 };

typedef struct TStoredPhotoSource {
  struct jpeg_source_mgr Pub;
  FILE* File;
  int AtStart;
  JOCTET Chunk[StoredPhotoChunkSize];
} TStoredPhotoSource;

/* Makes `source` the input of `info`, reading from the start of `file`, which
 * stays owned by the caller and must stay open while `info` reads. */
void StoredPhotoSourceAttach(TStoredPhotoSource* source, j_decompress_ptr info, FILE* file);

#ifdef __cplusplus
}
#endif

#endif
