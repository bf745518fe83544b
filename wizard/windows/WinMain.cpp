// The native Windows wizard's entry: the wizard's logic with its native face over the
// running system, then the message loop until the window is closed.

#include <windows.h>

#include <exception>

#include "wizard/BrowseForFolderU.h"
#include "wizard/WizardLogic.h"
#include "wizard/windows/WinFace.h"
#include "wizard/windows/WindowsSystem.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  TWin32Gui& gui = Win32GuiSystem();
  TWinFace face(gui, BrowseForFolder);
  TWizardLogic logic(face, WindowsWizardSystem());
  try {
    face.Create(logic);
  } catch (const std::exception& error) {
    MessageBoxA(nullptr, error.what(), kApplicationTitle, MB_OK | MB_ICONERROR);
    return 1;
  }
  // Its errors are shown before the window is.
  logic.FormCreate();
  face.Show();
  return gui.RunMessageLoop(face.NativeWindow().Window(), WinFaceLayout::Accelerators());
}
