/*
 * Backs the whole-window tests with a scratch folder that redirects TMPDIR for its lifetime, card
 * images built from generated JPEGs placed at known sectors, hooks into the fake world's volume
 * opening, and user gestures sent through QTest to named child widgets. Each test builds a TRoad,
 * sets any World hooks (ReadThrough, BlockTemporaryFile), then calls Open, whose window the
 * gesture helpers drive. Any lookup, read or typing that goes wrong ends the test run through
 * qFatal.
 */
#include "RoadFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/fixtures/JpegFactory.h"
#include "tools/fixtures/VolumeImage.h"

namespace road {

namespace fs = std::filesystem;

// Both the old value and whether TMPDIR was set at all are kept, so the destructor can tell an
// unset variable from an empty one.
TScratch::TScratch() : HadTmpdir(qEnvironmentVariableIsSet("TMPDIR")) {
  if (!Dir.isValid()) qFatal("cannot create a scratch folder");
  SavedTmpdir = qgetenv("TMPDIR");
  qputenv("TMPDIR", QByteArray::fromStdString(Folder("tmp")));
}

TScratch::~TScratch() {
  if (HadTmpdir) {
    qputenv("TMPDIR", SavedTmpdir);
  } else {
    qunsetenv("TMPDIR");
  }
}

std::string TScratch::Path(const std::string& name) const {
  // Only joins paths; nothing is created on disk.
  return (fs::path(Dir.path().toStdString()) / name).string();
}

std::string TScratch::Folder(const std::string& name) const {
  const std::string folder = Path(name);
  fs::create_directories(folder);
  return folder;
}

TfrmMain& TRoad::Open(const TDriveEntries& drives, const std::string& mountTable) {
  World.Drives = drives;
  World.DocumentsFolder = Scratch.Folder("Documents");
  TWizardServices services = World.Services();
  if (!mountTable.empty()) services.SystemTables.MountTable = mountTable;
  Window = std::make_unique<TfrmMain>(std::move(services));
  return *Window;
}

void WriteCard(const std::string& path, const std::vector<std::vector<uint8_t>>& photos,
               int64_t sizeBytes) {
  constexpr int kSector = 512;
  std::vector<int64_t> starts;
  // Photos start at sector 8 and each next one size/512 + 3 sectors later: a 1000-byte photo at
  // sector 8 fills sectors 8–9, leaves 10–11 free, and the next starts at 12.
  int64_t sector = 8;
  for (const std::vector<uint8_t>& photo : photos) {
    starts.push_back(sector);
    sector += static_cast<int64_t>(photo.size()) / kSector + 3;
  }
  // With sizeBytes 0 the image ends 8 sectors past the last photo's reserved span.
  fixtures::TVolumeImageBuilder image(sizeBytes > 0 ? sizeBytes : (sector + 8) * kSector, kSector);
  for (size_t i = 0; i < photos.size(); ++i) image.PlaceAtSector(starts[i], photos[i]);
  image.WriteTo(path);
}

TCard MakeCard(const std::string& path, size_t count, unsigned seed, int64_t sizeBytes) {
  TCard card{path, {}};
  for (size_t i = 0; i < count; ++i) {
    // Up to 1000 photos per seed get distinct seeds; widths cycle 64, 72, 80, 88 with i % 4, so
    // find 1 is 72 pixels wide.
    const unsigned photoSeed = seed * 1000 + static_cast<unsigned>(i);
    card.Photos.push_back(fixtures::MakeJpeg(
        {fixtures::TJpegKind::Jfif, 64 + 8 * static_cast<int>(i % 4), 48, photoSeed, 85}));
  }
  WriteCard(path, card.Photos, sizeBytes);
  return card;
}

fixtures::TMemoryVolume CardVolume(const TCard& card, int64_t sizeBytes) {
  fixtures::TMemoryVolume volume(sizeBytes, 512);
  // The whole image file lies at byte 0 of the volume.
  volume.Place(0, ReadBytes(card.Path));
  return volume;
}

int64_t PhotoOffset(const TCard& card, size_t index) {
  const std::vector<uint8_t> image = ReadBytes(card.Path);
  const std::vector<uint8_t>& photo = card.Photos[index];
  // A photo absent from the image yields the image's size, since std::search then returns end.
  return std::search(image.begin(), image.end(), photo.begin(), photo.end()) - image.begin();
}

void ReadThrough(TRoad& road, const fixtures::TMemoryVolume& volume) {
  // The lambda holds its own copy and hands each scan a fresh one, so every scan meets the same
  // unreadable sectors.
  road.World.OpenVolume = [volume](const std::string&) {
    return std::make_unique<fixtures::TMemoryVolume>(volume);
  };
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) qFatal("cannot read %s", path.c_str());
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

QStringList FolderNames(const std::string& folder) {
  QStringList names = QDir(QString::fromStdString(folder))
                          .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  names.sort();
  return names;
}

void ChooseDrive(TfrmMain& window, int index) {
  Child<QComboBox>(window, "cbDriveBox")->setCurrentIndex(index);
}

void TypeOutputFolder(TfrmMain& window, const QString& folder) {
  auto* field = Child<QLineEdit>(window, "txtOutputFolder");
  // Clearing and then typing key by key sends the field the same events as a user; the check stops
  // the run if the window changed what was typed.
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Delete);
  QTest::keyClicks(field, folder);
  if (field->text() != folder) qFatal("typing the folder gave %s", qPrintable(field->text()));
}

void Click(TfrmMain& window, const char* button) {
  QTest::mouseClick(Child<QPushButton>(window, button), Qt::LeftButton);
}

void ClickSlot(TfrmMain& window, int slot) {
  // Only slot 1's object name has a capital F.
  const QByteArray name =
      slot == 1 ? QByteArray("cbFile1") : QByteArray("cbfile") + QByteArray::number(slot);
  auto* box = Child<QCheckBox>(window, name.constData());
  // On the indicator, which always takes the click whatever the caption's width.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

QString CurrentPage(TfrmMain& window) {
  return Child<QStackedWidget>(window, "pcMain")->currentWidget()->objectName();
}

QStringList RowTexts(TfrmMain& window, const char* list, int row) {
  auto* table = Child<QTableWidget>(window, list);
  QStringList texts;
  for (int column = 0; column < table->columnCount(); ++column) {
    const QTableWidgetItem* item = table->item(row, column);
    // A missing cell gives an empty string, so each text keeps its column's position.
    texts << (item ? item->text() : QString());
  }
  return texts;
}

// A folder stands where find `index`'s temporary file goes, in the user's private temporary
// folder, as a full temporary folder would refuse the file.
void BlockTemporaryFile(TRoad& road, size_t index) {
  // Lies under the scratch folder's tmp, where TMPDIR points; the directory named
  // RECOVERED<index>.TMP then holds the file name the header says the scan cannot keep.
  const std::string temporary = road.Scratch.Folder("tmp/diruruzuz-" + std::to_string(::geteuid()));
  std::filesystem::permissions(temporary, std::filesystem::perms::owner_all);
  road.Scratch.Folder("tmp/diruruzuz-" + std::to_string(::geteuid()) + "/RECOVERED" +
                      std::to_string(index) + ".TMP");
}

}  // namespace road
