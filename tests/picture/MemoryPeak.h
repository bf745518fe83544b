#pragma once
// The most memory a piece of work holds while it runs, measured where the platform and the
// build let a test tell.

#include <functional>
#include <optional>

struct TMeasuredRun {
  bool Succeeded = false;  // the work ran to its end and returned true
  // Bytes held beyond what the test process held before; none where they cannot be told
  // (under AddressSanitizer, whose own bookkeeping takes memory, or on Windows).
  std::optional<long long> PeakBytes;
};

TMeasuredRun RunMeasured(const std::function<bool()>& work);
