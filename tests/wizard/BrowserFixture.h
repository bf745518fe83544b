#pragma once
// A wizard window that has scanned a card image of chosen photos through "Start Scan", as
// the user would: the image is the only drive in the box, the destination is a writable
// folder of the test's own, and the scanner's temporary files go to the test's own
// temporary folder. Everything is removed, and TMPDIR put back, when the fixture goes.

#include <cstdint>
#include <vector>

#include "RoadFixture.h"

class TBrowserFixture {
 public:
  // Photo i becomes find i. The window is shown and the scan run; the window is then on
  // whatever page the scan left it.
  explicit TBrowserFixture(const std::vector<std::vector<uint8_t>>& photos);

  TfrmMain& Window() { return *Road; }
  // Picks the card in the drive box and clicks "Start Scan" on the first page, which must
  // be on show.
  void Scan();

 private:
  road::TRoad Road;

 public:
  TFakeWizardServices& World = Road.World;
};
