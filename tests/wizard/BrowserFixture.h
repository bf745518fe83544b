#pragma once
// A wizard window that has scanned a card image of chosen photos through "Start Scan", as
// the user would: the image is the only drive in the box, the destination is a writable
// folder of the test's own, and the scanner's temporary files go to the test's own
// temporary folder. Everything is removed, and TMPDIR put back, when the fixture goes.

#include <QByteArray>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FakeWizardServices.h"
#include "wizard/frmMainWindow.h"

class TBrowserFixture {
 public:
  // Lays each photo at the start of a sector of its own, in order, with free sectors
  // between them, so that photo i becomes find i. The window is shown and the scan run;
  // the window is then on whatever page the scan left it.
  explicit TBrowserFixture(const std::vector<std::vector<uint8_t>>& photos);
  ~TBrowserFixture();
  TBrowserFixture(const TBrowserFixture&) = delete;
  TBrowserFixture& operator=(const TBrowserFixture&) = delete;

  TfrmMain& Window() { return *MainWindow; }
  // Picks the card in the drive box and clicks "Start Scan" on the first page, which must
  // be on show.
  void Scan();
  TFakeWizardServices World;

 private:
  void SetTempFolder(const QString& folder);
  void RestoreTempFolder();
  void WriteCardImage(const std::vector<std::vector<uint8_t>>& photos);

  QTemporaryDir Root;
  std::string CardImage;
  bool HadTmpDir = false;
  QByteArray SavedTmpDir;
  std::unique_ptr<TfrmMain> MainWindow;
};
