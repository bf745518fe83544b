#include "wizard/AboutBox.h"

#include "scanner/TempFolder.h"

namespace {

// Set by the build: the project's version, and the licence's title when the source tree
// carries a licence file (empty otherwise).
constexpr const char* kVersion = DIRURUZUZ_VERSION;
constexpr const char* kLicence = DIRURUZUZ_LICENCE;

std::string TempFolderLine() {
  try {
    return "Photos a scan finds are kept as temporary files in:\n" + GetUserTempFolder();
  } catch (const ETempFolderUnsafe& refusal) {
    return std::string("Photos a scan finds cannot be kept as temporary files: ") +
           refusal.what();
  }
}

}  // namespace

std::string AboutCaption() {
  return "About Diruruzuz";
}

std::string AboutText() {
  std::string text = std::string("Diruruzuz ") + kVersion + "\n\n";
  text += "Recovers deleted JPEG photos from memory cards. It never writes to the card.\n\n";
  if (*kLicence != '\0') text += std::string("Licence: ") + kLicence + "\n\n";
  text += TempFolderLine();
  return text;
}
