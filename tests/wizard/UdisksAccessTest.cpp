// The road to a card the user may not open, on the real window: the wizard asks a udisks2
// service for read-only access and scans through the descriptor it hands back; a service
// that declines, or none at all, leaves the user with advice on how to get access. The
// service is a mock on a private message bus that the test starts.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "RoadFixture.h"
#include "support/LoopMount.h"
#include "wizard/qt/linux/UdisksVolumeOpener.h"

using namespace road;

namespace {

// Root reads any file whatever its mode; without these two capabilities it is refused
// like any user, so that a file of mode 000 stands in for a device node the user cannot open.
class TWithoutFileAccessOverride {
 public:
  TWithoutFileAccessOverride() {
    if (::geteuid() != 0) return;
    if (::syscall(SYS_capget, &Header, Saved) != 0) return;
    __user_cap_data_struct lowered[2] = {Saved[0], Saved[1]};
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    Lowered = ::syscall(SYS_capset, &Header, lowered) == 0;
  }
  ~TWithoutFileAccessOverride() {
    if (Lowered) ::syscall(SYS_capset, &Header, Saved);
  }

 private:
  __user_cap_header_struct Header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct Saved[2]{};
  bool Lowered = false;
};

// A private bus with, unless `mode` is "none", the mock udisks2 serving `device`.
class TPrivateBus {
 public:
  TPrivateBus(const std::string& socket, const std::string& device, const std::string& image,
              const QString& mode) {
    Daemon.start(QStringLiteral("dbus-daemon"),
                 {"--session", "--nofork", "--nopidfile", "--print-address=1",
                  QString::fromStdString("--address=unix:path=" + socket)});
    if (!Daemon.waitForReadyRead(10'000)) return;
    Address = QString::fromLocal8Bit(Daemon.readLine()).trimmed();
    Bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(Address, "client"));
    if (mode == "none") return;
    Mock.start(QStringLiteral(UDISKS_MOCK),
               {Address, QString::fromStdString(device), QString::fromStdString(image), mode});
    const QDeadlineTimer deadline(10'000);
    while (!deadline.hasExpired() && Bus->isConnected() &&
           !Bus->interface()->isServiceRegistered("org.freedesktop.UDisks2")) {
      QTest::qWait(20);
    }
  }
  ~TPrivateBus() {
    Bus.reset();
    QDBusConnection::disconnectFromBus("client");
    for (QProcess* process : {&Mock, &Daemon}) {
      process->kill();
      process->waitForFinished();
    }
  }

  bool Ready(const QString& mode) const {
    return Bus && Bus->isConnected() &&
           (mode == "none" || Bus->interface()->isServiceRegistered("org.freedesktop.UDisks2"));
  }
  const QDBusConnection& Connection() const { return *Bus; }

 private:
  QProcess Daemon;
  QProcess Mock;
  QString Address;
  std::unique_ptr<QDBusConnection> Bus;
};

}  // namespace

class TUdisksAccessTest : public QObject {
  Q_OBJECT

 private slots:
  void CardTheUserMayNotOpen_data();
  void CardTheUserMayNotOpen();
  void AMountedCardIsExplained();
};

void TUdisksAccessTest::CardTheUserMayNotOpen_data() {
  QTest::addColumn<QString>("mode");
  QTest::addColumn<QString>("refusal");
  QTest::newRow("the service grants access") << "grant"
                                             << "";
  QTest::newRow("the user declines") << "decline"
                                     << "access was not granted";
  QTest::newRow("no udisks2") << "none"
                              << "the disk service udisks2 is not running";
}

void TUdisksAccessTest::CardTheUserMayNotOpen() {
  QFETCH(QString, mode);
  QFETCH(QString, refusal);
  if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
    QSKIP("dbus-daemon is not installed");
  TRoad road;
  const TCard card = MakeCard(road.Scratch.Path("card.img"), 3);
  const std::string device = road.Scratch.Path("sdz1");
  std::filesystem::copy_file(card.Path, device);
  ::chmod(device.c_str(), 0);
  const std::string out = road.Scratch.Folder("out");
  TPrivateBus bus(road.Scratch.Path("bus"), device, card.Path, mode);
  QVERIFY2(bus.Ready(mode), "the private bus or the mock service did not start");
  const TWithoutFileAccessOverride likeAUser;
  const int tried = ::open(device.c_str(), O_RDONLY);
  if (tried >= 0) {
    ::close(tried);
    QSKIP("this process reads files of mode 000");
  }
  road.World.VolumeOpener = UdisksVolumeOpener(bus.Connection());
  // A find the temporary folder cannot keep is read again through the service's descriptor.
  BlockTemporaryFile(road, 1);
  TfrmMain& window = road.Open({{device, "SD card"}});
  TypeOutputFolder(window, QString::fromStdString(out));
  ChooseDrive(window, 0);

  Click(window, "btnScan");

  if (mode == "grant") {
    QVERIFY(road.World.ErrorBoxes.empty());
    QCOMPARE(CurrentPage(window), QString("tsShowPhotos"));
    QCOMPARE(window.RecoveredFiles.size(), size_t(3));
    QVERIFY(!window.RecoveredFiles[1].Stored);
    Click(window, "btnSelectAll");
    Click(window, "btnRecover");
    QVERIFY(road.World.ErrorBoxes.empty());
    for (int find = 0; find < 3; ++find) {
      QVERIFY(ReadBytes(out + "/RECOVEREDPHOTO" + std::to_string(find) + ".jpg") ==
              card.Photos[find]);
    }
    return;
  }
  QCOMPARE(road.World.ErrorBoxes.size(), size_t(1));
  QCOMPARE(road.World.ErrorBoxes[0].Caption, QString("Error"));
  const QString text = road.World.ErrorBoxes[0].Text;
  for (const QString& part : {QString("Permission denied"), refusal, QString("\"disk\" group"),
                              QString::fromStdString("sudo dd if=" + device + " of=card.img"),
                              QString("Open Disk Image...")}) {
    QVERIFY2(text.contains(part), qPrintable(text));
  }
  QCOMPARE(CurrentPage(window), QString("tsSelectDrive"));
}

// The service opens a card exclusively, which the system refuses while a desktop has it
// mounted: the user is told to unmount it, and the page stays.
void TUdisksAccessTest::AMountedCardIsExplained() {
  if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
    QSKIP("dbus-daemon is not installed");
  TRoad road;
  const std::string mountPoint = road.Scratch.Folder("media/CARD");
  const fixtures::TLoopMount mounted(road.Scratch.Path("card.img"), mountPoint);
  if (!mounted.Ready()) QSKIP(mounted.Why().c_str());
  const std::string device = road.Scratch.Path("sdz1");
  std::ofstream(device) << "a device node the user may not open";
  ::chmod(device.c_str(), 0);
  TPrivateBus bus(road.Scratch.Path("bus"), device, mounted.Device(), "grant");
  QVERIFY2(bus.Ready("grant"), "the private bus or the mock service did not start");
  const TWithoutFileAccessOverride likeAUser;
  road.World.VolumeOpener = UdisksVolumeOpener(bus.Connection());
  TfrmMain& window = road.Open({{device, "SD card"}});
  TypeOutputFolder(window, QString::fromStdString(road.Scratch.Folder("out")));
  ChooseDrive(window, 0);

  Click(window, "btnScan");

  QCOMPARE(road.World.ErrorBoxes.size(), size_t(1));
  const QString text = road.World.ErrorBoxes[0].Text;
  for (const char* part : {"Device or resource busy", "unmount the card first"})
    QVERIFY2(text.contains(part), qPrintable(text));
  QCOMPARE(CurrentPage(window), QString("tsSelectDrive"));
}

QTEST_MAIN(TUdisksAccessTest)
#include "UdisksAccessTest.moc"
