#pragma once
// The system services of a wizard window driven by a benchmark: one card to choose, the
// destination as the documents folder, and any error box ending the run, since a
// benchmark that met an error measured something else.

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "wizard/qt/WizardServices.h"

inline TWizardServices BenchServices(const std::string& card, const std::string& out) {
  TWizardServices services;
  services.ListDrives = [card] { return TDriveEntries{{card, "bench card"}}; };
  services.DocumentsFolder = [out] { return out; };
  services.ShowErrorMessage = [](QWidget*, const QString& caption, const QString& text) {
    std::fprintf(stderr, "the wizard showed an error: %s: %s\n", caption.toStdString().c_str(),
                 text.toStdString().c_str());
    std::exit(1);
  };
  services.BrowseForFolder = [](const std::string&, const std::string&, bool) {
    return std::string();
  };
  services.ChooseDiskImage = [](QWidget*) { return std::string(); };
  services.OpenWebAddress = [](const std::string&) {};
  return services;
}
