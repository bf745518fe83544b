#pragma once
// The Help menu's "About Diruruzuz" item and the box it shows: the version, the licence
// and the folder where finds are kept as temporary files.

#include <QString>

#include "wizard/WizardServices.h"

class QMenu;
class QWidget;

// The box's caption and text. Asks the store for its temporary folder, which creates it
// when missing; a folder the store refuses is named with the reason instead.
QString AboutCaption();
QString AboutText();

// Appends the item to `helpMenu`; triggering it shows the box over `owner` through
// `services`, which must outlive the menu.
void AddAboutItem(QMenu& helpMenu, QWidget& owner, const TWizardServices& services);
