/*
 * Keeps the unreadable sectors as a map from each range's first sector to its end, with Total kept
 * equal to the sum of the lengths. Add and Remove keep the ranges non-overlapping and merged, so
 * Within only has to look at one range before `first`. CountWithin and All are built on that
 * order.
 */
#include "rawdisk/UnreadableRanges.h"

#include <algorithm>

int64_t TUnreadableRanges::Add(int64_t first, int64_t end) {
  if (first >= end) return 0;
  const int64_t before = Total;
  // Swallow every range that overlaps or touches [first, end), widening it.
  auto range = Ranges.upper_bound(first);
  // A range that starts before `first` and ends at or after it overlaps or touches the new one.
  // For example, with {10→20}, Add(20, 25) steps back to 10→20, merges it into 10→25, and returns
  // 5.
  if (range != Ranges.begin() && std::prev(range)->second >= first) --range;
  while (range != Ranges.end() && range->first <= end) {
    first = std::min(first, range->first);
    end = std::max(end, range->second);
    Total -= range->second - range->first;
    range = Ranges.erase(range);
  }
  // Every range that was swallowed has already been taken off Total, so the merged range adds its
  // full length once.
  Ranges.emplace(first, end);
  Total += end - first;
  return Total - before;
}

void TUnreadableRanges::Remove(int64_t first, int64_t end) {
  if (first >= end) return;
  auto range = Ranges.upper_bound(first);
  // Here the test is strict: a range ending exactly at `first` only touches the removed span and
  // must stay whole.
  if (range != Ranges.begin() && std::prev(range)->second > first) --range;
  while (range != Ranges.end() && range->first < end) {
    const int64_t rangeFirst = range->first;
    const int64_t rangeEnd = range->second;
    Total -= rangeEnd - rangeFirst;
    range = Ranges.erase(range);
    // The parts of the erased range that lie outside [first, end) are put back. For example, with
    // {10→30}, Remove(15, 20) leaves 10→15 and 20→30, and Total goes from 20 to 15.
    if (rangeFirst < first) {
      Ranges.emplace(rangeFirst, first);
      Total += first - rangeFirst;
    }
    if (rangeEnd > end) {
      range = Ranges.emplace(end, rangeEnd).first;
      Total += rangeEnd - end;
      // A range that reaches past `end` is the last one the span can meet, because the ranges
      // never overlap.
      break;
    }
  }
}

std::vector<TSectorRange> TUnreadableRanges::Within(int64_t first, int64_t end) const {
  std::vector<TSectorRange> parts;
  auto range = Ranges.upper_bound(first);
  // This steps back without any check. A range before `first` that ends before it gives from ≥ to
  // and is left out.
  if (range != Ranges.begin()) --range;
  for (; range != Ranges.end() && range->first < end; ++range) {
    const int64_t from = std::max(first, range->first);
    const int64_t to = std::min(end, range->second);
    if (from < to) parts.push_back({from, to});
  }
  return parts;
}

int64_t TUnreadableRanges::CountWithin(int64_t first, int64_t end) const {
  int64_t count = 0;
  for (const TSectorRange& part : Within(first, end)) count += part.Length();
  return count;
}

std::vector<TSectorRange> TUnreadableRanges::All() const {
  std::vector<TSectorRange> all;
  all.reserve(Ranges.size());
  for (const auto& [first, end] : Ranges) all.push_back({first, end});
  return all;
}
