#pragma once
// A found-files list that shows nothing: for scans whose rows nobody reads (benchmarks,
// fuzzing), so that the list costs nothing beside the work measured.

#include "scanner/ScanHost.h"

class TQuietList : public TFoundFilesList {
 public:
  void AddRow(const TFoundRow&, const TRecoveredFile&) override {}
  void UpdateRow(size_t, const TFoundRow&, const TRecoveredFile&) override {}
  void ScrollToLastRow() override {}
};
