// "Recover": every ticked find written into the destination folder, byte for byte as it
// lay on the card, listed as it is written, then the way back to the first page opens.

#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringList>

#include "scanner/PhotoRecovery.h"
#include "ui_frmMain.h"
#include "wizard/NativeText.h"
#include "wizard/frmMainWindow.h"

void TfrmMain::btnRecoverClick(QObject*) {
  ui->pcMain->setCurrentWidget(ui->tsSavePhotos);
  RecoverSelected();
  ui->btnMainMenu->setEnabled(true);
}

// A file error ends the recovery at that find and reaches the application's error box;
// the photos written before it stay. Photos kept only in part are written all the same,
// marked in the list, and the user is told at the end.
void TfrmMain::RecoverSelected() {
  const TRecoverySummary summary = ::RecoverSelected(
      RecoveredFiles, ToNative(ui->txtOutputFolder->text()), RecoverProgress, Recovering, Pump,
      ScannedCard.get());
  QStringList told;
  if (summary.Incomplete > 0) {
    told << QStringLiteral("%1 of the recovered photos are incomplete: only part of "
                           "each could be kept during the scan (was the temporary "
                           "folder full?), and the card no longer holds them. They "
                           "are marked in the list.")
                .arg(summary.Incomplete);
  }
  if (summary.Unreadable > 0) {
    told << QStringLiteral("%1 of the recovered photos are damaged: parts of each could not be "
                           "read from the card. They are marked in the list.")
                .arg(summary.Unreadable);
  }
  if (!told.isEmpty()) ShowErrorDialog(told.join(QStringLiteral(" ")));
}
