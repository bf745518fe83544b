#include "scanner/HeapTuning.h"

#include <cstdlib>  // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Smaller blocks come and go far more often, where a mapping of their own costs more.
constexpr int kLargeBlockBytes = 2 << 20;

}  // namespace

void MapLargeBlocksApart() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
#endif
}
