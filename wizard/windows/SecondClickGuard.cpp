/*
 * Keeps the last accepted press and the page it was on. A press is dropped when it falls within
 * the double-click interval and rectangle of that press but on another page, and dropping lasts
 * until the next release.
 */
#include "wizard/windows/SecondClickGuard.h"

#include <cstdlib>

TSecondClickGuard::TSecondClickGuard(uint32_t intervalMs, int width, int height)
    : Interval(intervalMs), Width(width), Height(height) {}

// The times are the system's tick counts: their difference is right across a wrap-around.
bool TSecondClickGuard::SecondClickOnAnotherPage(uint32_t time, int x, int y, int page) const {
  if (!PressedBefore || page == LastPage) return false;
  // With LastTime 0xFFFFFF00 and time 0x10, the unsigned difference is 0x110, which is 272 ms.
  const bool soon = time - LastTime <= Interval;
  const bool near = std::abs(x - LastX) <= Width / 2 && std::abs(y - LastY) <= Height / 2;
  return soon && near;
}

bool TSecondClickGuard::DropPress(uint32_t time, int x, int y, int page) {
  if (DroppingUntilRelease || SecondClickOnAnotherPage(time, x, y, page)) {
    DroppingUntilRelease = true;
    return true;
  }
  PressedBefore = true;
  LastTime = time;
  LastX = x;
  LastY = y;
  LastPage = page;
  return false;
}

bool TSecondClickGuard::DropRelease() {
  const bool dropped = DroppingUntilRelease;
  DroppingUntilRelease = false;
  return dropped;
}
