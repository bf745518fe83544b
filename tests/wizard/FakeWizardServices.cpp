/*
 * Fills a TWizardServices table with lambdas that capture this fake, so answers are read from its
 * public fields at call time and each request is appended to its record fields. Only OpenForBackup
 * is copied from VolumeOpener when Services runs, so later changes to VolumeOpener are not seen.
 */
#include "FakeWizardServices.h"

#include <stdexcept>

#include "rawdisk/VolumeAccess.h"

TWizardServices TFakeWizardServices::Services() {
  TWizardServices services;
  services.ListDrives = [this] {
    // When set, the error is thrown and no drives are returned.
    if (DriveListError) throw std::runtime_error(*DriveListError);
    return Drives;
  };
  services.DocumentsFolder = [this] { return DocumentsFolder; };
  services.HomeFolder = [this] { return HomeFolder; };
  services.InstalledHelpPage = [this] { return InstalledHelpPage; };
  services.ShowErrorMessage = [this](QWidget*, const QString& caption, const QString& text) {
    ErrorBoxes.push_back({caption, text});
  };
  services.ShowAboutMessage = [this](QWidget*, const QString& caption, const QString& text) {
    AboutBoxes.push_back({caption, text});
  };
  services.BrowseForFolder = [this](const std::string& title, const std::string& initial,
                                    bool allowNewFolder) {
    FolderDialogs.push_back({title, initial, allowNewFolder});
    return FolderDialogAnswer;
  };
  services.ChooseDiskImage = [this](QWidget*) {
    ++DiskImageDialogs;
    return DiskImageAnswer;
  };
  services.OpenWebAddress = [this](const std::string& address) {
    OpenedAddresses.push_back(address);
    // The address is recorded before the throw, so a failed open still appears in OpenedAddresses.
    if (BrowserError) throw std::runtime_error(*BrowserError);
  };
  services.OpenFolder = [this](const std::string& folder) { OpenedFolders.push_back(folder); };
  services.OpenVolume = [this](const std::string& driveRoot) {
    // With OpenVolume unset, the window receives a null volume.
    return OpenVolume ? OpenVolume(driveRoot) : std::unique_ptr<TVolumeAccess>();
  };
  services.OpenForBackup = VolumeOpener;
  return services;
}
