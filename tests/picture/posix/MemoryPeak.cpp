/*
 * Runs the work in a forked child and takes the child's peak resident size from wait4, less the
 * parent's resident size read before the fork. The child's exit status carries the work's result,
 * and a failed fork or wait leaves the run unsucceeded.
 */
#include "tests/picture/MemoryPeak.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryIsMeasurable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMemoryIsMeasurable = false;
#else
constexpr bool kMemoryIsMeasurable = true;
#endif
#else
constexpr bool kMemoryIsMeasurable = true;
#endif

// Reads the VmRSS line of /proc/self/status, in kB, and returns 0 when no such line is found.
long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

}  // namespace

// The work runs in a child process, whose peak the kernel keeps apart from this one's.
TMeasuredRun RunMeasured(const std::function<bool()>& work) {
  const long before = ResidentKiB();
  const pid_t child = fork();
  if (child == 0) _exit(work() ? 0 : 1);
  int status = 0;
  rusage usage{};
  TMeasuredRun run;
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return run;
  run.Succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (run.Succeeded && kMemoryIsMeasurable) {
    // ru_maxrss is in KiB on Linux: a peak of 300000 with 100000 before gives 204800000 bytes.
    run.PeakBytes = (static_cast<long long>(usage.ru_maxrss) - before) * 1024;
    std::printf("peak: %lld MiB\n", *run.PeakBytes >> 20);
  }
  return run;
}
