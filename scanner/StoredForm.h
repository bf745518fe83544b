/* The stored form of a find in its temporary file: every byte of the photo with its top
 * bit flipped (XOR 0x80), no header, no trailer. The transform is its own inverse.
 * The one definition of that form, for the scanner's C++ and the picture library's C
 * alike. */
#ifndef DIRURUZUZ_SCANNER_STOREDFORM_H
#define DIRURUZUZ_SCANNER_STOREDFORM_H

#include <stddef.h>

enum { StoredFormFlip = 0x80 };

/* Turns photo bytes into their stored form, and stored bytes back into the photo's. */
#ifdef __cplusplus
inline
#else
static inline
#endif
    void
    FlipTopBits(unsigned char* data, size_t size) {
  for (size_t i = 0; i < size; ++i) data[i] ^= StoredFormFlip;
}

#endif
