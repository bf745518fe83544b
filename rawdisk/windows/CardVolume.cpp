#include "rawdisk/windows/CardVolume.h"

#include <vector>

#include "rawdisk/windows/WindowsVolume.h"

namespace {

// Room for a path as long as the wide calls take (32,767 characters) and its zero.
constexpr uint32_t kWidePathRoom = 32768;

bool StartsWith(const std::u16string& text, const std::u16string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

bool StartsWithDriveLetter(const std::u16string& path) {
  return path.size() >= 2 && IsLetter(path[0]) && path[1] == u':';
}

// "\\?\E:\photos" is "E:\photos" and "\\?\UNC\server\share" is "\\server\share"; a
// "\\?\Volume{...}\" path names its volume already and stays as it is.
std::u16string WithoutLongPathPrefix(const std::u16string& path) {
  for (const std::u16string prefix : {u"\\\\?\\", u"\\\\.\\", u"\\??\\"}) {
    if (!StartsWith(path, prefix)) continue;
    std::u16string rest = path.substr(prefix.size());
    if (StartsWithDriveLetter(rest)) return rest;
    if (StartsWith(rest, u"UNC\\")) return std::u16string(1, u'\\').append(rest, 3);
  }
  return path;
}

// A `subst` letter stands for a folder ("\??\E:\photos"): the path is taken through it to
// the folder's own drive, as often as letters stand for letters (a few times at most).
std::u16string ThroughSubstLetters(TWin32Api& api, std::u16string path) {
  for (int step = 0; step < 8 && StartsWithDriveLetter(path); ++step) {
    const std::u16string device = path.substr(0, 2);
    std::vector<char16_t> target(kWidePathRoom, u'\0');
    if (api.QueryDosDeviceW(device.c_str(), target.data(), kWidePathRoom) == 0) break;
    const std::u16string first(target.data());
    if (!StartsWith(first, u"\\??\\")) break;  // a device: the letter is the volume's own
    std::u16string folder = first.substr(4);
    std::u16string rest = path.substr(2);
    if (!folder.empty() && folder.back() == u'\\') folder.pop_back();
    if (!rest.empty() && rest.front() != u'\\') rest.insert(rest.begin(), u'\\');
    path = folder + rest;
  }
  return path;
}

bool SameVolumeName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

}  // namespace

std::u16string VolumeHolding(TWin32Api& api, const std::string& path) {
  if (path.empty()) return {};
  const std::u16string wide =
      ThroughSubstLetters(api, WithoutLongPathPrefix(api.MultiByteToWideChar(path)));
  std::vector<char16_t> mountPoint(kWidePathRoom, u'\0');
  if (!api.GetVolumePathNameW(wide.c_str(), mountPoint.data(), kWidePathRoom)) return {};
  std::vector<char16_t> volume(kWidePathRoom, u'\0');
  if (!api.GetVolumeNameForVolumeMountPointW(mountPoint.data(), volume.data(), kWidePathRoom))
    return {};
  return volume.data();
}

bool DestinationOnCardVolume(TWin32Api& api, const std::string& destination,
                             const std::string& driveRoot) {
  if (!IsDriveRoot(driveRoot)) return false;
  const std::string root = driveRoot.substr(0, 2) + "\\";
  const std::u16string card = VolumeHolding(api, root);
  if (card.empty()) return false;
  return SameVolumeName(VolumeHolding(api, destination), card);
}
