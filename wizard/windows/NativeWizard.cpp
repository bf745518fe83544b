/*
 * Runs the native Windows wizard: creates the window for the logic, reports a creation failure in
 * a message box with exit code 1, otherwise lets the logic start, shows the window and returns the
 * message loop's result.
 */
#include "wizard/windows/NativeWizard.h"

#include <windows.h>

#include <exception>
#include <utility>

#include "wizard/BrowseForFolderU.h"
#include "wizard/WizardLogic.h"
#include "wizard/windows/WinFace.h"

int RunNativeWizard(TWizardSystem system) {
  TWin32Gui& gui = Win32GuiSystem();
  TWinFace face(gui, BrowseForFolder);
  TWizardLogic logic(face, std::move(system));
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
