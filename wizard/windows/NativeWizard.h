#pragma once
// The native Windows wizard as a program: its logic with the native face over `system`,
// then the message loop until the window is closed; the program's exit code.

#include "wizard/WizardSystem.h"

int RunNativeWizard(TWizardSystem system);
