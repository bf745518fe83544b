#pragma once
// The wizard's pages put their buttons in the same places: "Start Scan" where the photo
// page has "Recover", "Recover" where the next page has "Main Menu". When the work a click
// starts ends within a double-click interval, the second click of a double click would act
// on the page that now shows. A press that the system would take as the second click of a
// double click (soon enough, near enough) is dropped, with its release, when the page it
// lands on is not the page the first click was given on. Clicks on one page, double clicks
// included, are left alone. Toolkit-free: the native face feeds it the system's presses.

#include <cstdint>

class TSecondClickGuard {
 public:
  // The system's double-click interval in milliseconds and the size of the rectangle,
  // centred on the first press, in which a second press makes a double click.
  TSecondClickGuard(uint32_t intervalMs, int width, int height);

  // A press of the button (`time`: the system's milliseconds, which wrap around; `x`, `y`:
  // on the screen) while `page` shows; true when it is to be dropped.
  bool DropPress(uint32_t time, int x, int y, int page);
  // The button's release; true when its press was dropped.
  bool DropRelease();

 private:
  bool SecondClickOnAnotherPage(uint32_t time, int x, int y, int page) const;

  uint32_t Interval;
  int Width;
  int Height;
  bool PressedBefore = false;
  uint32_t LastTime = 0;
  int LastX = 0;
  int LastY = 0;
  int LastPage = -1;
  bool DroppingUntilRelease = false;
};
