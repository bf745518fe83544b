#include "wizard/WidgetHosts.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTableWidget>

#include <algorithm>

#include "wizard/NativeText.h"
#include "wizard/ProgressTexts.h"

namespace {

constexpr qint64 kMillisecondsBetweenMessages = 16;
constexpr qint64 kMillisecondsBetweenWords = 250;

}  // namespace

void TQtProgressBar::SetMax(int32_t value) {
  Bar.setMaximum(value);
}
void TQtProgressBar::SetMin(int32_t value) {
  Bar.setMinimum(value);
}
// A moving QProgressBar repaints at once, and with it every changed part of the window
// (the lists' new rows), which costs more than recovering a photo. Its repaint waits for
// the next processing of messages instead, like every other widget's.
void TQtProgressBar::SetPosition(int32_t value) {
  if (value == Bar.value()) return;
  Bar.setUpdatesEnabled(false);
  Bar.setValue(value);
  Bar.setUpdatesEnabled(true);  // schedules the repaint
}
int32_t TQtProgressBar::Max() const {
  return Bar.maximum();
}

void TQtScanProgress::Start(int64_t volumeBytes) {
  VolumeBytes = volumeBytes;
  SinceStart.start();
  SinceTold.invalidate();
  Status.setText(FromNative(ScanProgressText(0, VolumeBytes, 0)));
}

// The bar counts sectors (in units the scanner chose) from its minimum, the second sector,
// to its maximum, the last: the share of the bar is the share of the volume read.
void TQtScanProgress::SetPosition(int32_t value) {
  TQtProgressBar::SetPosition(value);
  const int32_t maximum = Max();
  if (maximum <= 0 || VolumeBytes <= 0) return;
  // Words that change more often than this cannot be read, and each change is a repaint.
  if (value < maximum && SinceTold.isValid() && SinceTold.elapsed() < kMillisecondsBetweenWords)
    return;
  SinceTold.start();
  const double share = std::clamp(static_cast<double>(value) / maximum, 0.0, 1.0);
  const auto read = static_cast<int64_t>(share * static_cast<double>(VolumeBytes));
  const double seconds = static_cast<double>(SinceStart.elapsed()) / 1000.0;
  Status.setText(FromNative(ScanProgressText(read, VolumeBytes, seconds)));
}

void AppendListRow(QTableWidget& list, const QStringList& texts) {
  const int row = list.rowCount();
  list.insertRow(row);
  for (int column = 0; column < texts.size(); ++column) {
    list.setItem(row, column, new QTableWidgetItem(texts[column]));
  }
}

// A damaged find says why after where it was found: "RAW (damaged: unreadable sectors)";
// a photo put together from pieces says so: "RAW (put together from 2 pieces)".
void TQtFoundFilesList::AddRow(const TFoundRow& row, const TRecoveredFile& find) {
  QString foundIn = FromNative(row.FoundIn);
  if (find.Damage != TFindDamage::None) {
    foundIn += QStringLiteral(" (damaged: %1)").arg(QString::fromLatin1(DamageText(find.Damage)));
  } else if (find.Pieces.size() > 1) {
    foundIn += QStringLiteral(" (%1)").arg(QString::fromStdString(PiecesText(find.Pieces)));
  }
  AppendListRow(List, {FromNative(row.FileNumber), FromNative(row.PhotoType), foundIn,
                       FromNative(row.FileSize)});
}

void TQtFoundFilesList::ScrollToLastRow() {
  List.scrollToBottom();
}

void TQtRecoveringList::AddRow(size_t findIndex, const TRecoveredPhoto& photo) {
  QString name = FromNative(photo.Path);
  if (photo.Damage == TFindDamage::UnreadableSectors) {
    name += QStringLiteral("  (damaged: parts of this photo could not be read from the card)");
  } else if (!photo.Whole) {
    name += QStringLiteral("  (incomplete: only part of this photo could be kept)");
  } else if (photo.Damage == TFindDamage::BrokenOff) {
    name += QStringLiteral("  (damaged: this photo breaks off part way; the rest of it was "
                           "not found on the card)");
  } else if (photo.Pieces.size() > 1) {
    name += QStringLiteral("  (%1)").arg(QString::fromStdString(PiecesText(photo.Pieces)));
  }
  AppendListRow(List, {QString::number(findIndex), name});
}

void TQtRecoveringList::ScrollToLastRow() {
  List.scrollToBottom();
}

TQtMessagePump::TQtMessagePump() {
  SinceProcessed.start();
}

void TQtMessagePump::Poll() {
  if (SinceProcessed.elapsed() < kMillisecondsBetweenMessages) return;
  QCoreApplication::processEvents();
  SinceProcessed.restart();
}
