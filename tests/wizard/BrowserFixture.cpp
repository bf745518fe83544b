/*
 * Writes a card image of the photos, opens the window on it and waits until the window is exposed,
 * so that the scan clicks reach it.
 */
#include "BrowserFixture.h"

#include <QTest>

TBrowserFixture::TBrowserFixture(const std::vector<std::vector<uint8_t>>& photos) {
  const std::string card = Road.Scratch.Path("card.img");
  road::WriteCard(card, photos);
  TfrmMain& window = Road.Open({{card, "test card"}});
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) qFatal("the window is not shown");
  Scan();
}

void TBrowserFixture::Scan() {
  road::ChooseDrive(*Road, 0);
  road::Click(*Road, "btnScan");
}
