// "Recover": every ticked find written into the destination folder, byte for byte as it
// lay on the card, listed as it is written, then the way back to the first page opens.

#include <algorithm>
#include <exception>

#include "rawdisk/DiruruzuzError.h"
#include "scanner/CardReader.h"
#include "scanner/PhotoRecovery.h"
#include "wizard/ApplicationErrorBox.h"
#include "wizard/FaceHosts.h"
#include "wizard/FailureAdvice.h"
#include "wizard/WindowRelay.h"
#include "wizard/WizardLogic.h"

namespace {

const char* const kNothingFound =
    "No photos were found on this card, so there is nothing to recover.";
const char* const kNothingTicked =
    "No photo is ticked. Tick the photos to recover, or press \"Select All\".";

size_t TickedCount(const TRecoveredFiles& finds, bool damagedOnly = false) {
  return static_cast<size_t>(
      std::count_if(finds.begin(), finds.end(), [&](const TRecoveredFile& find) {
        return find.Selected && (!damagedOnly || find.Damage != TFindDamage::None);
      }));
}

const char* const kRecoveringTitle = "Recovering";
const char* const kRecoveredTitle = "Recovery Finished";
const char* const kRecoveryFailedTitle = "Recovery Stopped";

}  // namespace

// A failed write (a full disk, a folder made read-only, a stick pulled out) does not end
// the road: the scan and its ticks stay, and the user may recover them again elsewhere.
void TWizardLogic::btnRecoverClick() {
  Run([this] {
    if (!CheckSomethingTicked()) return;
    const std::string folder = Face.Text(TWizardControl::txtOutputFolder);
    const size_t ticked = TickedCount(RecoveredFiles);
    Face.SetText(TWizardControl::gbRecovering, kRecoveringTitle);
    Face.SetText(TWizardControl::lblRecoverSummary, "");
    Face.SetEnabled(TWizardControl::btnOpenFolder, false);
    Recovering->TakeRowCount();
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
      TellRecoveryEnd(folder, ticked, Recovering->TakeRowCount(), 0, /*failed=*/true);
      ShowApplicationError(ErrorBoxText(WriteFailureText(error.what())));
      OfferAnotherDestination();
      return;
    }
    Face.SetEnabled(TWizardControl::btnMainMenu, true);
  });
}

// The page says how the recovery ended: how many photos were written where, how many of
// them are damaged, how many were not written; and the folder opens from it.
void TWizardLogic::TellRecoveryEnd(const std::string& folder, size_t ticked, size_t written,
                                   size_t damaged, bool failed) {
  RecoveredFolder = folder;
  std::string text = std::to_string(written) + (written == 1 ? " photo" : " photos") +
                     " saved in " + folder + ".";
  if (damaged > 0) {
    text += ' ';
    text += std::to_string(damaged) + " of them " + (damaged == 1 ? "is" : "are") +
            " damaged, as the list says.";
  }
  if (written < ticked) {
    text += ' ';
    text += std::to_string(ticked - written) + " of the " + std::to_string(ticked) +
            " ticked photos " + (ticked - written == 1 ? "was" : "were") +
            " not written: the writing failed.";
  }
  Face.SetText(TWizardControl::gbRecovering, failed ? kRecoveryFailedTitle : kRecoveredTitle);
  Face.SetText(TWizardControl::lblRecoverSummary, text);
  Face.SetEnabled(TWizardControl::btnOpenFolder, written > 0);
}

void TWizardLogic::btnOpenFolderClick() {
  Run([this] {
    if (RecoveredFolder.empty()) return;
    if (!System.OpenFolder) throw EDiruruzuzError("This system cannot open a folder for you.");
    System.OpenFolder(RecoveredFolder);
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

// The folder dialog opens at once, saying why; a folder that passes the launch's checks
// becomes the destination, and the photo page, ticks unchanged, is shown again for
// "Recover". Cancelled, the destination stays, for a retry once the user has made room there.
void TWizardLogic::OfferAnotherDestination() {
  const std::string current = Face.Text(TWizardControl::txtOutputFolder);
  const std::string folder = Face.ChooseFolder(
      "The photos could not all be written there. Select another folder for them",
      current, /*allowNewFolder=*/true);
  if (!folder.empty() && CheckDestination(folder, ScannedDrive)) {
    Face.SetText(TWizardControl::txtOutputFolder, folder);
  }
  Face.ShowWizardPage(TWizardPage::tsShowPhotos);
}

// A file error ends the recovery at that find and reaches the caller; the photos written
// before it stay. Photos kept only in part are written all the same, marked in the list,
// and the user is told at the end.
void TWizardLogic::RecoverSelected() {
  const std::string folder = Face.Text(TWizardControl::txtOutputFolder);
  TRecoverySummary summary;
  Relay->Run([&] {
    summary = ::RecoverSelected(RecoveredFiles, folder, *RelayedRecoverProgress,
                                *RelayedRecovering, Relay->Pump(), ScannedCard.get());
  });
  Recovering->TakeRowCount();
  // The scan's damage (a photo that breaks off) and the recovery's (one kept only in part)
  // are told as one figure, each photo once.
  const size_t damaged = std::max(TickedCount(RecoveredFiles, /*damagedOnly=*/true),
                                  summary.Incomplete + summary.Unreadable);
  TellRecoveryEnd(folder, TickedCount(RecoveredFiles), summary.Written, damaged,
                  /*failed=*/false);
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
