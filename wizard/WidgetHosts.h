#pragma once
// The window's widgets in the roles the scanner and the recovery ask of their host: a
// progress bar, the found-files list, the recovery list and "let pending messages run".

#include <QElapsedTimer>

#include "scanner/PhotoRecovery.h"
#include "scanner/ScanHost.h"

class QLabel;
class QProgressBar;
class QTableWidget;

class TQtProgressBar : public TProgressBar {
 public:
  explicit TQtProgressBar(QProgressBar& bar) : Bar(bar) {}
  void SetMax(int32_t value) override;
  void SetMin(int32_t value) override;
  void SetPosition(int32_t value) override;
  int32_t Max() const override;

 private:
  QProgressBar& Bar;
};

// The scan's bar with the words under it: what has been read of how much, the speed and the
// time left, told again whenever the bar moves.
class TQtScanProgress : public TQtProgressBar {
 public:
  TQtScanProgress(QProgressBar& bar, QLabel& status) : TQtProgressBar(bar), Status(status) {}
  // A new scan of a volume of `volumeBytes`: the clock starts now.
  void Start(int64_t volumeBytes);
  void SetPosition(int32_t value) override;

 private:
  QLabel& Status;
  int64_t VolumeBytes = 0;
  QElapsedTimer SinceStart;
  QElapsedTimer SinceTold;
};

// Appends a row of texts to a report-style list and scrolls it into view.
void AppendListRow(QTableWidget& list, const QStringList& texts);

class TQtFoundFilesList : public TFoundFilesList {
 public:
  explicit TQtFoundFilesList(QTableWidget& list) : List(list) {}
  void AddRow(const TFoundRow& row, const TRecoveredFile& find) override;
  void ScrollToLastRow() override;

 private:
  QTableWidget& List;
};

// "File #" and "File Name"; a photo that could not be recovered whole says so plainly.
class TQtRecoveringList : public TRecoveringList {
 public:
  explicit TQtRecoveringList(QTableWidget& list) : List(list) {}
  void AddRow(size_t findIndex, const TRecoveredPhoto& photo) override;
  void ScrollToLastRow() override;

 private:
  QTableWidget& List;
};

// Processes the window's waiting messages at most once in about 16 ms: the pump is
// called for every byte of a recovery, and processing events costs far more than that.
class TQtMessagePump : public TMessagePump {
 public:
  TQtMessagePump();

 protected:
  void Poll() override;

 private:
  QElapsedTimer SinceProcessed;
};
