#include "wizard/qt/InputGate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMenuBar>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace {

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
      return true;
    default:
      return false;
  }
}

}  // namespace

TInputGate::TInputGate(QWidget& window, std::vector<QWidget*> open)
    : Window(window), Open(std::move(open)) {
  QCoreApplication::instance()->installEventFilter(this);
}

TInputGate::~TInputGate() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  QCoreApplication::instance()->removeEventFilter(this);
}

bool TInputGate::IsOpen(const QWidget& widget) const {
  if (qobject_cast<const QMenuBar*>(&widget) != nullptr) return true;
  return std::any_of(Open.begin(), Open.end(), [&widget](const QWidget* open) {
    return open == &widget || open->isAncestorOf(&widget);
  });
}

// Only the window's widgets are shut: an event on its way to the window's native window is
// let through, to be held back at the widget it is meant for.
bool TInputGate::eventFilter(QObject* receiver, QEvent* event) {
  if (!IsUserInput(event->type()) || !receiver->isWidgetType()) return false;
  const auto* widget = static_cast<const QWidget*>(receiver);
  return widget->window() == &Window && !IsOpen(*widget);
}
