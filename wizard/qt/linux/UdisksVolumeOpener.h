#pragma once
// The Linux opener: udisks2's Block.OpenForBackup over D-Bus, which asks polkit for the
// user's consent and hands back a read-only descriptor of the device.

#include <QDBusConnection>

#include "wizard/VolumeOpener.h"

// An opener that asks the udisks2 service on `bus` (the system bus in the program).
TVolumeOpener UdisksVolumeOpener(const QDBusConnection& bus);
