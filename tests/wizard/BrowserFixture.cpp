#include "BrowserFixture.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "tests/support/VolumeImage.h"

namespace {

constexpr int kSectorSize = 512;
constexpr int64_t kFirstPhotoSector = 4;

int64_t SectorsFor(size_t bytes) { return static_cast<int64_t>(bytes + kSectorSize - 1) / kSectorSize; }

}  // namespace

TBrowserFixture::TBrowserFixture(const std::vector<std::vector<uint8_t>>& photos) {
  if (!Root.isValid()) qFatal("cannot create the test's folder");
  const QDir root(Root.path());
  root.mkpath(QStringLiteral("tmp"));
  root.mkpath(QStringLiteral("out"));
  SetTempFolder(root.filePath(QStringLiteral("tmp")));
  WriteCardImage(photos);
  World.Drives = {{CardImage, "test card"}};
  World.DocumentsFolder = root.filePath(QStringLiteral("out")).toStdString();
  MainWindow = std::make_unique<TfrmMain>(World.Services());
  MainWindow->show();
  if (!QTest::qWaitForWindowExposed(MainWindow.get())) qFatal("the window is not shown");
  Scan();
}

TBrowserFixture::~TBrowserFixture() {
  MainWindow.reset();
  RestoreTempFolder();
}

// The scanner's temporary folder lies under the system's, which TMPDIR names.
void TBrowserFixture::SetTempFolder(const QString& folder) {
  HadTmpDir = qEnvironmentVariableIsSet("TMPDIR");
  SavedTmpDir = qgetenv("TMPDIR");
  qputenv("TMPDIR", folder.toLocal8Bit());
}

void TBrowserFixture::RestoreTempFolder() {
  if (HadTmpDir) {
    qputenv("TMPDIR", SavedTmpDir);
  } else {
    qunsetenv("TMPDIR");
  }
}

void TBrowserFixture::WriteCardImage(const std::vector<std::vector<uint8_t>>& photos) {
  int64_t sector = kFirstPhotoSector;
  std::vector<int64_t> starts;
  for (const std::vector<uint8_t>& photo : photos) {
    starts.push_back(sector);
    sector += SectorsFor(photo.size()) + 1;
  }
  fixtures::TVolumeImageBuilder card((sector + 8) * kSectorSize, kSectorSize);
  for (size_t i = 0; i < photos.size(); ++i) card.PlaceAtSector(starts[i], photos[i]);
  CardImage = QDir(Root.path()).filePath(QStringLiteral("card.img")).toStdString();
  card.WriteTo(CardImage);
}

void TBrowserFixture::Scan() {
  auto* driveBox = MainWindow->findChild<QComboBox*>(QStringLiteral("cbDriveBox"));
  auto* scan = MainWindow->findChild<QPushButton*>(QStringLiteral("btnScan"));
  if (driveBox == nullptr || scan == nullptr) qFatal("the window has no drive box or scan button");
  driveBox->setCurrentIndex(0);
  QTest::mouseClick(scan, Qt::LeftButton);
}
