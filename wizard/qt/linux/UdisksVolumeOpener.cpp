/*
 * Opens a drive through the udisks2 service on a given D-Bus connection. The manager's
 * ResolveDevice turns the device path into a block object, and that object's OpenForBackup returns
 * a file descriptor on which a TLinuxVolume is built. Each step that fails leaves a reason in
 * `refusal` and gives null. PlatformVolumeOpener binds the opener to the system bus.
 */
#include "wizard/qt/linux/UdisksVolumeOpener.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QList>
#include <QVariantMap>

#include <unistd.h>

#include "rawdisk/linux/LinuxVolume.h"
#include "wizard/qt/NativeText.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.UDisks2");
const QString kManagerPath = QStringLiteral("/org/freedesktop/UDisks2/Manager");
const QString kManager = QStringLiteral("org.freedesktop.UDisks2.Manager");
const QString kBlock = QStringLiteral("org.freedesktop.UDisks2.Block");
// The user may take a while to answer the system's password dialog.
constexpr int kConsentTimeoutMs = 5 * 60 * 1000;
constexpr int kLookupTimeoutMs = 10 * 1000;

// The error names for an absent service and for a denied authorization get fixed wording; any
// other error gives its message, or its name when the message is empty.
std::string RefusalOf(const QDBusMessage& reply) {
  const QString name = reply.errorName();
  if (name == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown") ||
      name == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner")) {
    return "the disk service udisks2 is not running";
  }
  if (name.startsWith(QStringLiteral("org.freedesktop.UDisks2.Error.NotAuthorized"))) {
    return "access was not granted";
  }
  return ToNative(reply.errorMessage().isEmpty() ? name : reply.errorMessage());
}

// The udisks2 object of the block device at `drive`, or an empty path.
QString BlockObjectOf(const QDBusConnection& bus, const std::string& drive, std::string& refusal) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kManagerPath, kManager,
                                                     QStringLiteral("ResolveDevice"));
  // ResolveDevice takes a device spec, here keyed by "path", and an empty options dictionary.
  call << QVariantMap{{QStringLiteral("path"), FromNative(drive)}} << QVariantMap{};
  const QDBusMessage reply = bus.call(call, QDBus::Block, kLookupTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    refusal = RefusalOf(reply);
    return {};
  }
  // The reply's first argument is a list of object paths; only the first one is taken.
  const auto objects = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0));
  if (objects.isEmpty()) {
    refusal = "the disk service udisks2 does not know this device";
    return {};
  }
  return objects.first().path();
}

}  // namespace

TVolumeOpener UdisksVolumeOpener(const QDBusConnection& bus) {
  // The connection is captured by value, so each call of the opener uses its own copy.
  return [bus](const std::string& drive, std::string& refusal) -> std::unique_ptr<TVolumeAccess> {
    if (!bus.isConnected()) {
      refusal = "the system's message bus cannot be reached";
      return nullptr;
    }
    const QString block = BlockObjectOf(bus, drive, refusal);
    if (block.isEmpty()) return nullptr;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, block, kBlock, QStringLiteral("OpenForBackup"));
    call << QVariantMap{};
    // Blocks until the user answers the consent dialog or the longer timeout runs out.
    const QDBusMessage reply = bus.call(call, QDBus::Block, kConsentTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
      refusal = RefusalOf(reply);
      return nullptr;
    }
    const auto handed = reply.arguments().at(0).value<QDBusUnixFileDescriptor>();
    // The message keeps its own descriptor and closes it; the volume takes a copy.
    const int descriptor = handed.isValid() ? ::dup(handed.fileDescriptor()) : -1;
    // Both a reply without a valid descriptor and a failing dup end here.
    if (descriptor < 0) {
      refusal = "the disk service handed back no readable device";
      return nullptr;
    }
    auto volume = std::make_unique<TLinuxVolume>(descriptor, TVolumeOptions{});
    // A non-empty FailureReason means the volume could not use the descriptor, and it becomes the
    // refusal.
    if (!volume->FailureReason().empty()) {
      refusal = volume->FailureReason();
      return nullptr;
    }
    return volume;
  };
}

TVolumeOpener PlatformVolumeOpener() {
  return UdisksVolumeOpener(QDBusConnection::systemBus());
}
