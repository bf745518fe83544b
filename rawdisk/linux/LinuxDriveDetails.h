#pragma once
// The labels and mount points that help a person tell the Linux drives apart.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct TMountEntry {
  std::string Source;  // the mounted device, e.g. "/dev/sdb1"
  std::string Target;  // where it is mounted
};

// Volume labels by device name ("sdb1" -> "HOLIDAY"), read from the links of a by-label
// folder such as /dev/disk/by-label. Empty when the folder is missing.
std::map<std::string, std::string> ReadVolumeLabels(const std::filesystem::path& byLabelDir);

// A field of a mount table, whose space, tab, line break and backslash (and, in a mount
// option's value, comma and equals sign) the kernel writes as "\" and three octal digits.
std::string DecodeMountEscapes(const std::string& field);

// The entries of a mount table such as /proc/self/mounts, escapes decoded. Empty when the
// table cannot be read.
std::vector<TMountEntry> ReadMountTable(const std::filesystem::path& mountTable);

// Every place where the device `root` is mounted, in the table's order.
std::vector<std::string> MountPointsOf(const std::vector<TMountEntry>& mounts,
                                       const std::string& root);

// Where the device `root` is mounted, the first mount found; empty when it is not mounted.
// Sources that are links to the device (/dev/disk/by-uuid/...) count as the device.
std::string MountPointOf(const std::vector<TMountEntry>& mounts, const std::string& root);
