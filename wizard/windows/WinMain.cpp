// The native Windows wizard's entry: the wizard over the running system.

#include <windows.h>

#include "wizard/windows/NativeWizard.h"
#include "wizard/windows/WindowsSystem.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  return RunNativeWizard(WindowsWizardSystem());
}
