/*
 * Turns numbers into the user-facing progress words. Sizes use powers of 1000 with one decimal.
 * ScanProgressText combines two sizes with a speed and a rounded time left once half a second of
 * reading has passed. Percentages and photo counts are plain integer formatting.
 */
#include "wizard/ProgressTexts.h"

#include <cmath>
#include <cstdio>

namespace {

// Below this the speed is mostly the time of opening the card.
constexpr double kSecondsBeforeSpeed = 0.5;

std::string Plural(int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string TimeLeftText(double seconds) {
  // Seconds are rounded up, then minutes to the nearest. 89 s gives (89+30)/60 = 1 minute, and 90
  // s gives 2 minutes.
  const int64_t whole = static_cast<int64_t>(std::ceil(seconds));
  if (whole < 60) return "less than a minute left";
  const int64_t minutes = (whole + 30) / 60;
  if (minutes < 60) return "about " + Plural(minutes, "minute", "minutes") + " left";
  // Example: 3725 s gives 62 minutes, so "about 1 hour 2 minutes left".
  std::string text = "about " + Plural(minutes / 60, "hour", "hours");
  // Appended in two steps: g++ 12 at -O3 warns, wrongly, of an overlapping copy in
  // " " + Plural(...).
  if (minutes % 60 != 0) text.append(" ").append(Plural(minutes % 60, "minute", "minutes"));
  return text + " left";
}

}  // namespace

std::string ByteSizeText(int64_t bytes) {
  static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
  // Negative counts also take this path.
  if (bytes < 1000) return std::to_string(bytes) + " B";
  double value = static_cast<double>(bytes);
  size_t unit = 0;
  // The 999.95 threshold moves values that would print as "1000.0" up a unit: 999,960 bytes gives
  // "1.0 MB", not "1000.0 KB". Above TB the value simply grows.
  for (value /= 1000; value >= 999.95 && unit + 1 < std::size(kUnits); value /= 1000) ++unit;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

std::string ScanProgressText(int64_t readBytes, int64_t totalBytes, double elapsedSeconds) {
  std::string text = ByteSizeText(readBytes) + " of " + ByteSizeText(totalBytes);
  if (elapsedSeconds < kSecondsBeforeSpeed || readBytes <= 0) return text;
  const double bytesPerSecond = static_cast<double>(readBytes) / elapsedSeconds;
  text += ", " + ByteSizeText(static_cast<int64_t>(bytesPerSecond)) + "/s";
  // Once all bytes are read, only the size and speed are shown.
  if (readBytes < totalBytes) {
    text += ", " + TimeLeftText(static_cast<double>(totalBytes - readBytes) / bytesPerSecond);
  }
  return text;
}

std::string PiecesSearchText(size_t done, size_t total) {
  // The percentage is truncated, so 2 of 3 gives 66. A total of 0 reads as 100.
  const size_t percent = total > 0 ? done * 100 / total : 100;
  return "Looking for the rest of photos in pieces: " + std::to_string(percent) + " %";
}

std::string PhotoCountText(size_t photos, size_t page, size_t pages) {
  if (photos == 0) return "No photos were found on this card.";
  return Plural(static_cast<int64_t>(photos), "photo", "photos") + ", page " +
         std::to_string(page) + " of " + std::to_string(pages);
}
