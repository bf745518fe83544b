/* A read-fault shim for tests of the headless tool. Preloaded into it, it makes the reads
 * of one file fail as a failing card's do:
 *   FAILING_READS_FILE     the file (a card image);
 *   FAILING_READS_BAD      its unreadable byte ranges, "first-end,first-end" (end excluded);
 *   FAILING_READS_STOP_AT  a byte offset: the first read that reaches it, and every read of
 *                          the file after it, fail (the card was pulled out).
 * Reads of every other file pass through untouched. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

static int Pulled;

static int IsTheCard(int descriptor) {
  const char* path = getenv("FAILING_READS_FILE");
  struct stat card;
  struct stat opened;
  if (path == NULL || stat(path, &card) != 0 || fstat(descriptor, &opened) != 0) return 0;
  return card.st_dev == opened.st_dev && card.st_ino == opened.st_ino;
}

static int InBadRange(long long first, long long end) {
  const char* ranges = getenv("FAILING_READS_BAD");
  while (ranges != NULL && *ranges != '\0') {
    char* after = NULL;
    const long long badFirst = strtoll(ranges, &after, 10);
    if (*after != '-') return 0;
    const long long badEnd = strtoll(after + 1, &after, 10);
    if (first < badEnd && end > badFirst) return 1;
    ranges = *after == ',' ? after + 1 : after;
  }
  return 0;
}

static int Fails(long long offset, size_t count) {
  const long long end = offset + (long long)count;
  const char* stop = getenv("FAILING_READS_STOP_AT");
  if (stop != NULL && end > strtoll(stop, NULL, 10)) Pulled = 1;
  return Pulled || InBadRange(offset, end);
}

typedef ssize_t (*TPread)(int, void*, size_t, off_t);

static ssize_t ReadOrFail(const char* name, int descriptor, void* destination, size_t count,
                          long long offset) {
  if (IsTheCard(descriptor) && Fails(offset, count)) {
    errno = EIO;
    return -1;
  }
  const TPread real = (TPread)dlsym(RTLD_NEXT, name);
  return real(descriptor, destination, count, (off_t)offset);
}

ssize_t pread(int descriptor, void* destination, size_t count, off_t offset) {
  return ReadOrFail("pread", descriptor, destination, count, offset);
}

ssize_t pread64(int descriptor, void* destination, size_t count, off64_t offset) {
  return ReadOrFail("pread64", descriptor, destination, count, offset);
}
