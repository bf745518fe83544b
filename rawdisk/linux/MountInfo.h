#pragma once
// The mounts the kernel lists in /proc/<pid>/mountinfo: each with the ID that tells it from
// every other mount, its device number, and what it was mounted from.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct TMountInfo {
  uint64_t Id = 0;
  dev_t Device = 0;          // the file system's device number, as stat gives it
  std::string MountPoint;    // escapes decoded
  std::string FileSystem;    // "ext4", "overlay", "fuse.sshfs", ...
  std::string Source;        // a device, an image, or any word ("none", "tmpfs"); decoded
  std::string SuperOptions;  // as written, "rw,upperdir=...,workdir=..."
};

// The table's mounts, in its order (a later mount over the same place hides an earlier one).
// Empty when the table cannot be read; lines that are not mounts are skipped.
std::vector<TMountInfo> ReadMountInfo(const std::filesystem::path& table);

// The value of option `key` among the mount's super options, escapes decoded; empty when
// the option is not there.
std::string SuperOption(const TMountInfo& mount, const std::string& key);

// The ID of the mount that holds `path` (links followed), as the kernel tells it; 0 when
// the kernel cannot tell it (before Linux 5.8) or the path cannot be reached.
uint64_t MountIdOf(const std::string& path);
