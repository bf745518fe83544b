#pragma once
// The Help menu's "About Diruruzuz" box: the version, the licence and the folder where
// finds are kept as temporary files.

#include <string>

// The box's caption and text. Asks the store for its temporary folder, which creates it
// when missing; a folder the store refuses is named with the reason instead.
std::string AboutCaption();
std::string AboutText();
