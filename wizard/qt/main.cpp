// The program: the wizard window and its message loop. It takes no command-line options.

#include <QApplication>

#include <utility>

#include "scanner/PlatformFiles.h"
#include "wizard/DriveEntries.h"
#include "wizard/qt/WizardServices.h"
#include "wizard/qt/frmMainWindow.h"

int main(int, char** argv) {
  // Only the program's name reaches Qt: the program has no options, Qt's included.
  TreatFileSizeLimitAsWriteError();
  static int argumentCount = 1;
  static char* arguments[] = {argv[0], nullptr};
  QApplication application(argumentCount, arguments);
  QApplication::setApplicationName(kApplicationTitle);
  QGuiApplication::setDesktopFileName(QStringLiteral("diruruzuz"));

  TWizardServices services = PlatformWizardServices();
  services.ListDrives = ListDriveEntries;
  TfrmMain frmMain(std::move(services));
  QApplication::setWindowIcon(frmMain.windowIcon());
  frmMain.show();
  return application.exec();
}
