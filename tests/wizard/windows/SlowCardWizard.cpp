// The native wizard on a card read slowly, for the window's checks under wine: every read of
// a card, a drive or an image, is served at kBytesPerSecond, as a card in a slow reader is,
// so that a scan of the small demo card lasts seconds and the window can be looked at, and
// a menu opened, while it runs.

#include <windows.h>

#include <memory>
#include <string>
#include <utility>

#include "rawdisk/OpenVolume.h"
#include "tests/support/WatchedVolume.h"
#include "wizard/windows/NativeWizard.h"
#include "wizard/windows/WindowsSystem.h"

namespace {

constexpr double kBytesPerSecond = 1e6;

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  TWizardSystem system = WindowsWizardSystem();
  system.OpenVolume = [](const std::string& driveRoot) -> std::unique_ptr<TVolumeAccess> {
    return std::make_unique<fixtures::TWatchedVolume>(OpenVolumeAccess(driveRoot), kBytesPerSecond);
  };
  return RunNativeWizard(std::move(system));
}
