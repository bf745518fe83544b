#pragma once
// Keeps the user's clicks and keys given while a long piece of work runs (a scan, a
// recovery) from reaching the window, but for the few widgets meant to act meanwhile; and
// when the work ends, drops what is still queued, so that the second click of a double
// click never lands on the button that the next page shows in the same place.

#include <QObject>

#include <vector>

class QWidget;

class TInputGate : public QObject {
 public:
  // Shuts `window` to input, but for `open` and the widgets inside them. The menu stays
  // usable, and so do other windows (message boxes, help).
  TInputGate(QWidget& window, std::vector<QWidget*> open);
  // Lets the queued input run into the shut gate, then opens it.
  ~TInputGate() override;

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override;

 private:
  bool IsOpen(const QWidget& widget) const;

  QWidget& Window;
  std::vector<QWidget*> Open;
};
