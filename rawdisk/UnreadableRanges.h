#pragma once
// TUnreadableRanges: the sectors of a volume that were served as zeros because they could
// not be read (tried and failed, or skipped over around a bad area), as ranges.

#include <cstdint>
#include <map>
#include <vector>

// Sectors First to End - 1.
struct TSectorRange {
  int64_t First = 0;
  int64_t End = 0;
  int64_t Length() const { return End - First; }
  bool operator==(const TSectorRange&) const = default;
};

// Invariant: the ranges are non-empty, sorted, and neither overlap nor touch (touching ones
// are merged); Count() is the sum of their lengths.
class TUnreadableRanges {
 public:
  // Adds sectors [first, end); returns how many of them were not in the map yet.
  int64_t Add(int64_t first, int64_t end);
  // Takes sectors [first, end) out again (they were read after all).
  void Remove(int64_t first, int64_t end);

  // Unreadable sectors in total.
  int64_t Count() const { return Total; }
  bool Empty() const { return Ranges.empty(); }
  // How many of the sectors [first, end) are unreadable.
  int64_t CountWithin(int64_t first, int64_t end) const;
  // The unreadable parts of [first, end), clipped to it, in order.
  std::vector<TSectorRange> Within(int64_t first, int64_t end) const;
  std::vector<TSectorRange> All() const;

 private:
  std::map<int64_t, int64_t> Ranges;  // First -> End
  int64_t Total = 0;
};
