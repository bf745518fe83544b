#pragma once
// What the scans of a progressive photo's first piece say of the rest. Each scan codes a
// band of coefficients of some components, first to a lower precision (Al) and then
// refined a bit at a time, and no band is coded twice at the same step: the scan that
// comes next must fit where the scans so far left every band. A band left above full
// precision is refined by a later scan, so the rest then holds at least one more scan
// header, and the first it holds must fit.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class TProgressiveScans {
 public:
  // The scans of `firstPiece`, a photo's bytes from its SOI up to a break, the one the break
  // falls in taken as complete; none when the photo is not progressive.
  static std::optional<TProgressiveScans> FromFirstPiece(const uint8_t* firstPiece, size_t size);

  // Some band is left above full precision: a later scan must refine it.
  bool MoreFollow() const;
  // Whether the scan whose header segment (from its FF DA marker on) is `header` may come
  // next.
  bool MayComeNext(const uint8_t* header, size_t size) const;

  void Apply(const uint8_t* scan, size_t length);
  void AddComponent(int id);

 private:
  int IndexOf(int id) const;

  // For each component of the frame, the precision each coefficient was last coded to: the
  // Al of the last scan that coded it, or -1.
  std::vector<int> Ids;
  std::vector<std::array<int, 64>> Reached;
};
