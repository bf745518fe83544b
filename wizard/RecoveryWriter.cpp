// "Recover": every ticked find written into the destination folder, byte for byte as it
// lay on the card, listed as it is written, then the way back to the first page opens.

#include <algorithm>
#include <exception>

#include "scanner/CardReader.h"
#include "scanner/PhotoRecovery.h"
#include "wizard/ApplicationErrorBox.h"
#include "wizard/FaceHosts.h"
#include "wizard/WizardLogic.h"

namespace {

const char* const kNothingFound =
    "No photos were found on this card, so there is nothing to recover.";
const char* const kNothingTicked =
    "No photo is ticked. Tick the photos to recover, or press \"Select All\".";

}  // namespace

// A failed write (a full disk, a folder made read-only, a stick pulled out) does not end
// the road: the scan and its ticks stay, and the user may recover them again elsewhere.
void TWizardLogic::btnRecoverClick() {
  Run([this] {
    if (!CheckSomethingTicked()) return;
    Face.ShowWizardPage(TWizardPage::tsSavePhotos);
    try {
      // Clicks made during the recovery never reach "Main Menu" once it is enabled, and
      // the photo pages beside the one on show are decoded after it, not against it.
      Face.HoldInput({});
      ThumbnailPages().HoldNeighbours();
      try {
        RecoverSelected();
      } catch (...) {
        ThumbnailPages().ResumeNeighbours();
        Face.ReleaseInput();
        throw;
      }
      ThumbnailPages().ResumeNeighbours();
      Face.ReleaseInput();
    } catch (const std::exception& error) {
      Face.SetEnabled(TWizardControl::btnMainMenu, true);
      ShowApplicationError(ErrorBoxText(error.what()));
      OfferAnotherDestination();
      return;
    }
    Face.SetEnabled(TWizardControl::btnMainMenu, true);
  });
}

bool TWizardLogic::CheckSomethingTicked() {
  if (RecoveredFiles.empty()) {
    ShowErrorDialog(kNothingFound);
    return false;
  }
  const bool ticked = std::any_of(RecoveredFiles.begin(), RecoveredFiles.end(),
                                  [](const TRecoveredFile& find) { return find.Selected; });
  if (!ticked) ShowErrorDialog(kNothingTicked);
  return ticked;
}

// The folder dialog opens at once; a folder that passes the launch's checks becomes the
// destination, and the photo page, ticks unchanged, is shown again for "Recover". Cancelled,
// the destination stays, for a retry once the user has made room there.
void TWizardLogic::OfferAnotherDestination() {
  const std::string current = Face.Text(TWizardControl::txtOutputFolder);
  const std::string folder =
      Face.ChooseFolder("Select Recovered Files Location", current, /*allowNewFolder=*/true);
  if (!folder.empty() && CheckDestination(folder, ScannedDrive)) {
    Face.SetText(TWizardControl::txtOutputFolder, folder);
  }
  Face.ShowWizardPage(TWizardPage::tsShowPhotos);
}

// A file error ends the recovery at that find and reaches the caller; the photos written
// before it stay. Photos kept only in part are written all the same, marked in the list,
// and the user is told at the end.
void TWizardLogic::RecoverSelected() {
  const TRecoverySummary summary =
      ::RecoverSelected(RecoveredFiles, Face.Text(TWizardControl::txtOutputFolder),
                        *RecoverProgress, *Recovering, *Pump, ScannedCard.get());
  std::string told;
  if (summary.Incomplete > 0) {
    told += std::to_string(summary.Incomplete) +
            " of the recovered photos are incomplete: only part of each could be kept during "
            "the scan (was the temporary folder full?), and the card no longer holds them. "
            "They are marked in the list.";
  }
  if (summary.Unreadable > 0) {
    if (!told.empty()) told += " ";
    told += std::to_string(summary.Unreadable) +
            " of the recovered photos are damaged: parts of each could not be read from the "
            "card. They are marked in the list.";
  }
  if (!told.empty()) ShowErrorDialog(told);
}
