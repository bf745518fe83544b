/*
 * Each fake keeps what the scanner hands it in public fields that tests read afterwards. The
 * progress bar records every call as a string, in order. The list keeps rows and finds side by
 * side at the same index. The pump counts polls.
 */
#pragma once
// Recording fakes of the scanner's host: the progress bar, the found-files list, the pump.

#include <functional>
#include <string>
#include <vector>

#include "scanner/ScanHost.h"

namespace fixtures {

class TRecordingProgressBar : public TProgressBar {
 public:
  // Every call in order: "max 2500", "min 1", "position 1001"...
  std::vector<std::string> Calls;
  int32_t Maximum = 0;

  void SetMax(int32_t value) override {
    Maximum = value;
    Calls.push_back("max " + std::to_string(value));
  }
  void SetMin(int32_t value) override { Calls.push_back("min " + std::to_string(value)); }
  void SetPosition(int32_t value) override { Calls.push_back("position " + std::to_string(value)); }
  // Returns the last value given to SetMax, or 0 before any call.
  int32_t Max() const override { return Maximum; }
  void SearchingForPieces(size_t done, size_t total) override {
    Calls.push_back("pieces " + std::to_string(done) + " of " + std::to_string(total));
  }
};

class TRecordingList : public TFoundFilesList {
 public:
  std::vector<TFoundRow> Rows;
  std::vector<TRecoveredFile> Finds;
  int Scrolls = 0;
  std::function<void()> WhenUpdated;  // called after each row shown anew

  void AddRow(const TFoundRow& row, const TRecoveredFile& find) override {
    Rows.push_back(row);
    Finds.push_back(find);
  }
  // at() throws std::out_of_range for an index no AddRow created, so an update to a row never
  // added fails loudly.
  void UpdateRow(size_t index, const TFoundRow& row, const TRecoveredFile& find) override {
    Rows.at(index) = row;
    Finds.at(index) = find;
    if (WhenUpdated) WhenUpdated();
  }
  void ScrollToLastRow() override { ++Scrolls; }
};

class TCountingPump : public TMessagePump {
 public:
  int Polls = 0;

 protected:
  void Poll() override { ++Polls; }
};

}  // namespace fixtures
