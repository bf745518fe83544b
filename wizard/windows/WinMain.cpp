// The native Windows wizard's entry: the window over the running system, then its
// message loop until the window is closed.

#include <windows.h>

#include "wizard/windows/WinWindow.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  TWin32Gui& gui = Win32GuiSystem();
  TWinWindow window(gui);
  window.Create({});
  window.Show();
  return gui.RunMessageLoop(window.Window(), WinFaceLayout::Accelerators());
}
