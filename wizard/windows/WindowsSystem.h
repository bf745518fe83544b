#pragma once
// What the wizard's logic asks of Windows apart from its window: the removable drives, the
// documents folder and the help page beside the program. Windows builds only.

#include "wizard/WizardSystem.h"

TWizardSystem WindowsWizardSystem();
