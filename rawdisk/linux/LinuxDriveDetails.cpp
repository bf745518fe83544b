/*
 * Reads the names and places people recognise drives by. Labels come from the links of a by-label
 * folder, with udev's hex escapes decoded. The mount table's first two fields are read, with the
 * kernel's octal escapes decoded. Mount sources are matched to a device by comparing paths
 * resolved through links.
 */
#include "rawdisk/linux/LinuxDriveDetails.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Returns -1 for any character that is not a hex digit, so callers can reject a malformed escape.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// udev writes characters that are unsafe in a file name as "\xNN".
std::string DecodeLabelEscapes(const std::string& name) {
  std::string text;
  for (size_t i = 0; i < name.size(); ++i) {
    // Decodes only when all four characters are present and both digits are hex. For example,
    // "\x20" gives 2*16+0 = 32. Anything else is copied as written.
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
        HexDigit(name[i + 2]) >= 0 && HexDigit(name[i + 3]) >= 0) {
      text += static_cast<char>(HexDigit(name[i + 2]) * 16 + HexDigit(name[i + 3]));
      // Together with the loop's ++i, this skips all four characters of the escape.
      i += 3;
    } else {
      text += name[i];
    }
  }
  return text;
}

// The path a device name resolves to, so that links and the device itself compare equal.
fs::path Resolved(const std::string& path) {
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(path, error);
  // When resolution fails, the path is used as written, so identical spellings still compare
  // equal.
  return error ? fs::path(path) : resolved;
}

}  // namespace

std::map<std::string, std::string> ReadVolumeLabels(const fs::path& byLabelDir) {
  std::map<std::string, std::string> labels;
  std::error_code error;
  // When the folder is missing, the iterator starts with an error and the loop does not run, so
  // the map stays empty.
  for (fs::directory_iterator entry(byLabelDir, error), end; !error && entry != end;
       entry.increment(error)) {
    std::error_code linkError;
    fs::path target = fs::read_symlink(entry->path(), linkError);
    if (linkError) continue;
    // The link target is a relative path such as "../../sdb1", and its last part is the device
    // name. emplace keeps the first label found for a name.
    labels.emplace(target.filename().string(),
                   DecodeLabelEscapes(entry->path().filename().string()));
  }
  return labels;
}

std::string DecodeMountEscapes(const std::string& field) {
  std::string text;
  auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
  for (size_t i = 0; i < field.size(); ++i) {
    // For example, "\040" gives 0*64+4*8+0 = 32. A backslash that is not followed by three octal
    // digits is kept as written.
    if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) &&
        isOctal(field[i + 2]) && isOctal(field[i + 3])) {
      text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                (field[i + 3] - '0'));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

std::vector<TMountEntry> ReadMountTable(const fs::path& mountTable) {
  std::vector<TMountEntry> mounts;
  std::ifstream table(mountTable);
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string source, target;
    // Lines with fewer than two fields are skipped. Spaces inside a field are escaped, so reading
    // whitespace-separated fields leaves each field whole.
    if (fields >> source >> target)
      mounts.push_back({DecodeMountEscapes(source), DecodeMountEscapes(target)});
  }
  return mounts;
}

std::vector<std::string> MountPointsOf(const std::vector<TMountEntry>& mounts,
                                       const std::string& root) {
  // The device is resolved once, outside the loop. Each path-like source is then resolved and
  // compared with it.
  const fs::path device = Resolved(root);
  std::vector<std::string> targets;
  for (const TMountEntry& mount : mounts) {
    // Only device paths can be links to the device; "proc", "tmpfs" and the like cannot.
    if (mount.Source == root ||
        (!mount.Source.empty() && mount.Source[0] == '/' && Resolved(mount.Source) == device))
      targets.push_back(mount.Target);
  }
  return targets;
}

std::string MountPointOf(const std::vector<TMountEntry>& mounts, const std::string& root) {
  const std::vector<std::string> targets = MountPointsOf(mounts, root);
  // Takes the first mount in the table's order.
  return targets.empty() ? std::string() : targets.front();
}
