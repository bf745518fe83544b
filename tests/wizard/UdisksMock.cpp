// A stand-in for the udisks2 disk service, for the tests of the wizard's road to a card the
// user may not open. It serves one device on the bus at the address given:
//   udisks-mock BUS-ADDRESS DEVICE-PATH IMAGE-PATH grant|decline
// ResolveDevice knows DEVICE-PATH only; OpenForBackup hands back IMAGE-PATH opened
// read-only and exclusively, as the daemon opens a device (a mounted one refuses with
// "Device or resource busy"), or, declining, the error polkit gives when the user
// dismisses its dialog.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QVariantMap>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

const QString kBlockPath = QStringLiteral("/org/freedesktop/UDisks2/block_devices/mock");

}  // namespace

class TMockManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UDisks2.Manager")

 public:
  explicit TMockManager(QString device) : Device(std::move(device)) {}

 public slots:
  QList<QDBusObjectPath> ResolveDevice(const QVariantMap& devspec, const QVariantMap&) {
    if (devspec.value(QStringLiteral("path")).toString() != Device) return {};
    return {QDBusObjectPath(kBlockPath)};
  }

 private:
  QString Device;
};

class TMockBlock : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UDisks2.Block")

 public:
  TMockBlock(QString image, bool grant) : Image(std::move(image)), Grant(grant) {}

 public slots:
  QDBusUnixFileDescriptor OpenForBackup(const QVariantMap&) {
    if (!Grant) {
      sendErrorReply(QStringLiteral("org.freedesktop.UDisks2.Error.NotAuthorizedDismissed"),
                     QStringLiteral("The authentication dialog was dismissed"));
      return {};
    }
    // As the daemon does: exclusively, which a block device that is mounted refuses.
    const int descriptor = ::open(Image.toLocal8Bit().constData(), O_RDONLY | O_EXCL | O_CLOEXEC);
    if (descriptor < 0) {
      sendErrorReply(QStringLiteral("org.freedesktop.UDisks2.Error.Failed"),
                     QStringLiteral("Error opening %1: %2").arg(Image, qt_error_string(errno)));
      return {};
    }
    QDBusUnixFileDescriptor handed(descriptor);  // takes a copy
    ::close(descriptor);
    return handed;
  }

 private:
  QString Image;
  bool Grant;
};

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc != 5) {
    std::fprintf(stderr, "usage: udisks-mock BUS-ADDRESS DEVICE-PATH IMAGE-PATH grant|decline\n");
    return 2;
  }
  qDBusRegisterMetaType<QList<QDBusObjectPath>>();
  QDBusConnection bus =
      QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[1]), QStringLiteral("mock"));
  TMockManager manager(QString::fromLocal8Bit(argv[2]));
  TMockBlock block(QString::fromLocal8Bit(argv[3]), QByteArray(argv[4]) == "grant");
  if (!bus.registerObject(QStringLiteral("/org/freedesktop/UDisks2/Manager"), &manager,
                          QDBusConnection::ExportAllSlots) ||
      !bus.registerObject(kBlockPath, &block, QDBusConnection::ExportAllSlots) ||
      !bus.registerService(QStringLiteral("org.freedesktop.UDisks2"))) {
    std::fprintf(stderr, "udisks-mock: cannot serve on %s\n", argv[1]);
    return 1;
  }
  return application.exec();
}

#include "UdisksMock.moc"
