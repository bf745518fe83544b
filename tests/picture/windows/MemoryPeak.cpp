#include "tests/picture/MemoryPeak.h"

// No child process to measure apart: the work runs here and its peak is not told.
TMeasuredRun RunMeasured(const std::function<bool()>& work) {
  TMeasuredRun run;
  run.Succeeded = work();
  return run;
}
