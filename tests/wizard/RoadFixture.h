#pragma once
// Helpers for the tests that drive the whole road on the real window: a scratch folder that
// also takes the scanner's temporary files, card images with known photos, and the user's
// gestures (choose a drive, type a folder, press a button, tick a slot).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FakeWizardServices.h"
#include "support/MemoryVolume.h"
#include "wizard/qt/frmMainWindow.h"

namespace road {

template <typename T>
T* Child(QWidget& window, const char* name) {
  T* child = window.findChild<T*>(QString::fromLatin1(name));
  if (child == nullptr) qFatal("the window has no %s", name);
  return child;
}

// A fresh folder for one test, removed afterwards. While it lives, TMPDIR points into it,
// so the scanner's temporary files stay inside as well.
class TScratch {
 public:
  TScratch();
  ~TScratch();
  TScratch(const TScratch&) = delete;
  TScratch& operator=(const TScratch&) = delete;

  // The path of `name` inside the scratch folder.
  std::string Path(const std::string& name) const;
  // Creates the folder `name` (and its parents) inside the scratch folder; its path.
  std::string Folder(const std::string& name) const;

 private:
  QTemporaryDir Dir;
  QByteArray SavedTmpdir;
  bool HadTmpdir = false;
};

// A card image and the photos laid into it, by find index.
struct TCard {
  std::string Path;
  std::vector<std::vector<uint8_t>> Photos;
};

// Writes a card (sparse) holding `photos` one after another near its start, each at the
// start of a sector of its own with free sectors between, so that photo i becomes find i.
// `sizeBytes` of 0 makes the card just large enough.
void WriteCard(const std::string& path, const std::vector<std::vector<uint8_t>>& photos,
               int64_t sizeBytes = 0);

// Writes a card of `sizeBytes` (sparse) holding `count` different photos one after another
// near its start, with zeros between; `seed` makes the photos differ from another card's.
TCard MakeCard(const std::string& path, size_t count, unsigned seed = 1,
               int64_t sizeBytes = int64_t{1} << 20);

// The card's image as a volume in memory of `sizeBytes`, which can be made to fail; and the
// byte offset of photo `index` in it.
fixtures::TMemoryVolume CardVolume(const TCard& card, int64_t sizeBytes);
int64_t PhotoOffset(const TCard& card, size_t index);

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteText(const std::string& path, const std::string& text);
// The names in a folder, sorted, hidden ones included.
QStringList FolderNames(const std::string& folder);

// A scratch folder, a fake world and the real window, opened on the drives given.
struct TRoad {
  TScratch Scratch;
  TFakeWizardServices World;
  std::unique_ptr<TfrmMain> Window;

  // Opens the window with these drives in the drive box; an empty mount table keeps the
  // system's.
  TfrmMain& Open(const TDriveEntries& drives, const std::string& mountTable = {});
  TfrmMain& operator*() { return *Window; }
};

// Scans read `volume` (copied for each scan) in place of the drive's own.
void ReadThrough(TRoad& road, const fixtures::TMemoryVolume& volume);

// The scan cannot keep find `index` in the temporary folder: it is read from the card again.
void BlockTemporaryFile(TRoad& road, size_t index);

// The user's gestures.
void ChooseDrive(TfrmMain& window, int index);
void TypeOutputFolder(TfrmMain& window, const QString& folder);
void Click(TfrmMain& window, const char* button);
// Clicks the check box of slot 1 to 8 on the page on show.
void ClickSlot(TfrmMain& window, int slot);
QString CurrentPage(TfrmMain& window);

// The texts of one row of a report-style list.
QStringList RowTexts(TfrmMain& window, const char* list, int row);

}  // namespace road
