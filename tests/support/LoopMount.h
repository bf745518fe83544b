#pragma once
// A real volume for a test: an ext4 image file attached to a loop device and mounted, with
// more mounts below it if the test wants. Needs root and loop devices; where the machine
// does not allow it, Ready() is false and Why() says what failed. Every mount and the loop
// device are undone when it goes, whatever the test did.

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fixtures {

// The shell commands that the real-volume fixtures run, quietly.
inline std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

inline bool Run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// What the command prints, without the trailing line break; empty when it fails.
inline std::string Output(const std::string& command) {
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return {};
  std::string text;
  std::array<char, 256> chunk{};
  while (size_t got = std::fread(chunk.data(), 1, chunk.size(), pipe))
    text.append(chunk.data(), got);
  const bool succeeded = ::pclose(pipe) == 0;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return succeeded ? text : std::string();
}

class TLoopMount {
 public:
  TLoopMount(const std::string& image, const std::string& mountPoint, long long bytes = 8 << 20)
      : Image(image) {
    if (::geteuid() != 0) {
      Failure = "mounting a volume needs root";
      return;
    }
    if (!Run("truncate -s " + std::to_string(bytes) + " " + Quoted(image)) ||
        !Run("mkfs.ext4 -q -F " + Quoted(image))) {
      Failure = "cannot make an ext4 image (mkfs.ext4)";
      return;
    }
    Loop = Output("losetup --find --show " + Quoted(image));
    if (Loop.empty()) {
      Failure = "no loop device to attach the image to";
      return;
    }
    if (!Mount(Loop, mountPoint)) Failure = "cannot mount " + Loop;
  }

  ~TLoopMount() {
    for (auto place = Mounted.rbegin(); place != Mounted.rend(); ++place) {
      if (!Run("umount " + Quoted(*place))) Run("umount -l " + Quoted(*place));
    }
    if (!Loop.empty()) Run("losetup -d " + Quoted(Loop));
  }

  TLoopMount(const TLoopMount&) = delete;
  TLoopMount& operator=(const TLoopMount&) = delete;

  bool Ready() const { return Failure.empty(); }
  const std::string& Why() const { return Failure; }
  const std::string& Device() const { return Loop; }

  // Mounts a tmpfs at `folder`, which must exist; undone before the volume is.
  bool MountTmpfs(const std::string& folder) { return Mount("none", folder, "-t tmpfs "); }

 private:
  bool Mount(const std::string& source, const std::string& place, const std::string& options = "") {
    if (!Run("mount " + options + Quoted(source) + " " + Quoted(place))) return false;
    Mounted.push_back(place);
    return true;
  }

  std::string Image;
  std::string Loop;
  std::vector<std::string> Mounted;
  std::string Failure;
};

}  // namespace fixtures
