// "Recover": every ticked find written into the destination folder, byte for byte as it
// lay on the card, listed as it is written, then the way back to the first page opens.

#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringList>

#include <algorithm>
#include <exception>

#include "scanner/PhotoRecovery.h"
#include "ui_frmMain.h"
#include "wizard/ApplicationErrorBox.h"
#include "wizard/InputGate.h"
#include "wizard/NativeText.h"
#include "wizard/frmMainWindow.h"

namespace {

const QString kNothingFound =
    QStringLiteral("No photos were found on this card, so there is nothing to recover.");
const QString kNothingTicked =
    QStringLiteral("No photo is ticked. Tick the photos to recover, or press \"Select All\".");

}  // namespace

// A failed write (a full disk, a folder made read-only, a stick pulled out) does not end
// the road: the scan and its ticks stay, and the user may recover them again elsewhere.
void TfrmMain::btnRecoverClick(QObject*) {
  if (!CheckSomethingTicked()) return;
  ui->pcMain->setCurrentWidget(ui->tsSavePhotos);
  try {
    // Clicks made during the recovery never reach "Main Menu" once it is enabled.
    const TInputGate gate(*this, {});
    RecoverSelected();
  } catch (const std::exception& error) {
    ui->btnMainMenu->setEnabled(true);
    ShowApplicationError(ErrorBoxText(error.what()));
    OfferAnotherDestination();
    return;
  }
  ui->btnMainMenu->setEnabled(true);
}

bool TfrmMain::CheckSomethingTicked() {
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
void TfrmMain::OfferAnotherDestination() {
  const std::string current = ToNative(ui->txtOutputFolder->text());
  const std::string folder =
      Services.BrowseForFolder("Select Recovered Files Location", current, /*allowNewFolder=*/true);
  if (!folder.empty() && CheckDestination(folder, ScannedDrive)) {
    ui->txtOutputFolder->setText(FromNative(folder));
  }
  ui->pcMain->setCurrentWidget(ui->tsShowPhotos);
}

// A file error ends the recovery at that find and reaches the caller; the photos written
// before it stay. Photos kept only in part are written all the same, marked in the list,
// and the user is told at the end.
void TfrmMain::RecoverSelected() {
  const TRecoverySummary summary =
      ::RecoverSelected(RecoveredFiles, ToNative(ui->txtOutputFolder->text()), RecoverProgress,
                        Recovering, Pump, ScannedCard.get());
  QStringList told;
  if (summary.Incomplete > 0) {
    told << QStringLiteral(
                "%1 of the recovered photos are incomplete: only part of "
                "each could be kept during the scan (was the temporary "
                "folder full?), and the card no longer holds them. They "
                "are marked in the list.")
                .arg(summary.Incomplete);
  }
  if (summary.Unreadable > 0) {
    told << QStringLiteral(
                "%1 of the recovered photos are damaged: parts of each could not be "
                "read from the card. They are marked in the list.")
                .arg(summary.Unreadable);
  }
  if (!told.isEmpty()) ShowErrorDialog(told.join(QStringLiteral(" ")));
}
