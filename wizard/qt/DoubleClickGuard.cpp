/*
 * Keeps the second click of a double click away from a page that the first click just brought up.
 * An application-wide filter remembers each accepted press's time, place and page; a quick, close
 * press on another page is dropped, along with any further presses, until the next release.
 */
#include "wizard/qt/DoubleClickGuard.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QStyleHints>
#include <QWidget>

TDoubleClickGuard::TDoubleClickGuard(QWidget& window, const QStackedWidget& pages)
    : Window(window), Pages(pages) {
  QCoreApplication::instance()->installEventFilter(this);
}

TDoubleClickGuard::~TDoubleClickGuard() {
  QCoreApplication::instance()->removeEventFilter(this);
}

bool TDoubleClickGuard::SecondClickOnAnotherPage(const TPress& press) const {
  // The time check keeps the unsigned subtraction below from wrapping when timestamps run
  // backwards.
  if (!PressedBefore || press.Page == Last.Page || press.Time < Last.Time) return false;
  const QStyleHints& hints = *QGuiApplication::styleHints();
  // With a 400 ms interval, a press at 1300 after one at 1000 counts as soon.
  const bool soon = press.Time - Last.Time <= static_cast<quint64>(hints.mouseDoubleClickInterval());
  const bool near = (press.Where - Last.Where).manhattanLength() <= hints.mouseDoubleClickDistance();
  return soon && near;
}

// Only presses on the window's own widgets count: the native window sees each event first
// and passes it on to the widget under the mouse, where it is judged once.
bool TDoubleClickGuard::eventFilter(QObject* receiver, QEvent* event) {
  const QEvent::Type type = event->type();
  const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
  if ((!press && type != QEvent::MouseButtonRelease) || !receiver->isWidgetType()) return false;
  if (static_cast<const QWidget*>(receiver)->window() != &Window) return false;
  // A release ends the dropping and is itself swallowed if dropping was on, so no widget sees a
  // release without its press.
  if (type == QEvent::MouseButtonRelease) {
    const bool dropped = DroppingUntilRelease;
    DroppingUntilRelease = false;
    return dropped;
  }
  const auto* mouse = static_cast<const QMouseEvent*>(event);
  const TPress now{mouse->timestamp(), mouse->globalPosition(), Pages.currentWidget()};
  if (DroppingUntilRelease || SecondClickOnAnotherPage(now)) {
    DroppingUntilRelease = true;
    return true;
  }
  Last = now;
  PressedBefore = true;
  return false;
}
