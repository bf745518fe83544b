/*
 * Assembles the About box's caption and text: the build's version, a fixed licence sentence, and a
 * line naming the temporary folder or the store's reason for refusing it. The refusal is caught
 * here so that the box still opens.
 */
#include "wizard/AboutBox.h"

#include "scanner/TempFolder.h"

namespace {

// Set by the build.
constexpr const char* kVersion = DIRURUZUZ_VERSION;

constexpr const char* kLicenceLine =
    "Free software under the GNU General Public License, version 3 or (at your option) any "
    "later version. It comes with no warranty.";

// Only ETempFolderUnsafe is caught; any other error from GetUserTempFolder reaches the caller.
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
  text += std::string(kLicenceLine) + "\n\n";
  text += TempFolderLine();
  return text;
}
