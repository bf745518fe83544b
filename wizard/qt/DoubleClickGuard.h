#pragma once
// The wizard's pages put their buttons in the same places: "Start Scan" where the photo
// page has "Recover", "Recover" where the next page has "Main Menu". When the work a click
// starts ends within a double-click interval, the second click of a double click would act
// on the page that now shows. A press that the system would take as the second click of a
// double click (soon enough, near enough) is dropped, with its release, when the page it
// lands on is not the page the first click was given on. Clicks on one page, double clicks
// included, are left alone.

#include <QObject>
#include <QPointF>

class QStackedWidget;
class QWidget;

class TDoubleClickGuard : public QObject {
 public:
  // `pages`: the window's stack of wizard pages.
  TDoubleClickGuard(QWidget& window, const QStackedWidget& pages);
  ~TDoubleClickGuard() override;

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override;

 private:
  struct TPress {
    quint64 Time = 0;
    QPointF Where;
    const QWidget* Page = nullptr;
  };

  bool SecondClickOnAnotherPage(const TPress& press) const;

  QWidget& Window;
  const QStackedWidget& Pages;
  TPress Last;
  bool PressedBefore = false;
  bool DroppingUntilRelease = false;
};
