// Long work beside the window: what it tells reaches the window's thread in its order, also
// while the window's thread is held in a loop of the system's that runs only posted messages
// (a menu open), and a failure of the work is raised on the window's thread.

#include "wizard/WindowRelay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "RecordingFace.h"
#include "wizard/FaceHosts.h"

namespace {

using namespace std::chrono_literals;

const std::chrono::milliseconds kEveryPoll{0};

// The found-files list as the window shows it, and the threads it was told on.
class TThreadWatchingList : public TFoundFilesList {
 public:
  void AddRow(const TFoundRow& row, const TRecoveredFile&) override {
    Rows.push_back(row.FileNumber);
    Threads.push_back(std::this_thread::get_id());
  }
  void UpdateRow(size_t index, const TFoundRow& row, const TRecoveredFile&) override {
    Rows.at(index) = row.FileNumber;
    Threads.push_back(std::this_thread::get_id());
  }
  void ScrollToLastRow() override {}
  std::vector<std::string> Rows;
  std::vector<std::thread::id> Threads;
};

struct WindowRelayTest : ::testing::Test {
  TRecordingFace Face;
  TFaceMessagePump WindowPump{Face, kEveryPoll};
  TFaceProgressBar Bar{Face, TWizardProgressBar::pbProgress};
  TThreadWatchingList List;
};

// A menu opened at the work's first turn holds the window's thread in its loop until the
// work has moved the bar to its end: it does so only if the work goes on meanwhile.
TEST_F(WindowRelayTest, TheWorkGoesOnAndIsShownWhileAMenuHoldsTheWindow) {
  for (const bool beside : {true, false}) {
    SCOPED_TRACE(beside ? "beside the window" : "on the window's thread");
    Face = TRecordingFace{};
    TWindowRelay relay(Face, WindowPump, beside, kEveryPoll);
    TRelayedProgressBar bar(relay, Bar);
    bool menuOpened = false;
    int32_t shownWhenClosed = -1;
    Face.WhileMessagesRun = [&] {
      if (menuOpened) return;
      menuOpened = true;
      const auto giveUp = std::chrono::steady_clock::now() + (beside ? 10s : 1s);
      while (Face.Bars[TWizardProgressBar::pbProgress].Position < 100 &&
             std::chrono::steady_clock::now() < giveUp) {
        Face.RunPosted();
        std::this_thread::sleep_for(1ms);
      }
      shownWhenClosed = Face.Bars[TWizardProgressBar::pbProgress].Position;
    };
    relay.Run([&] {
      bar.SetMax(100);
      for (int32_t step = 1; step <= 100; ++step) {
        bar.SetPosition(step);
        relay.Pump().LetPendingMessagesRun(TMessagePump::kCallsPerPoll);
      }
    });
    ASSERT_TRUE(menuOpened);
    EXPECT_EQ(shownWhenClosed == 100, beside) << "the bar stood at " << shownWhenClosed;
    EXPECT_EQ(Face.Bars[TWizardProgressBar::pbProgress].Position, 100);
  }
}

// Every row told before the work failed is shown, in its order, on the window's thread (a
// row shown anew too, as a photo put together once the whole card was read is), and
// the failure reaches the caller there; rows told between two turns wait for the next.
TEST_F(WindowRelayTest, RowsComeInOrderOnTheWindowsThreadAndAFailureFollowsThem) {
  TWindowRelay relay(Face, WindowPump, /*beside=*/true, kEveryPoll);
  TRelayedFoundFilesList list(relay, List);
  std::vector<size_t> rowsAtTurns;
  Face.WhileMessagesRun = [&] { rowsAtTurns.push_back(List.Rows.size()); };
  std::thread::id workThread;
  try {
    relay.Run([&] {
      workThread = std::this_thread::get_id();
      for (int row = 1; row <= 5; ++row) {
        list.AddRow({std::to_string(row), "", "", ""}, TRecoveredFile{});
        if (row % 2 == 0) relay.Pump().LetPendingMessagesRun(TMessagePump::kCallsPerPoll);
      }
      list.UpdateRow(1, {"2 joined", "", "", ""}, TRecoveredFile{});
      throw std::runtime_error("the card is gone");
    });
    ADD_FAILURE() << "the work's failure was not raised";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "the card is gone");
  }
  EXPECT_NE(workThread, std::this_thread::get_id());
  EXPECT_EQ(List.Rows, (std::vector<std::string>{"1", "2 joined", "3", "4", "5"}));
  for (const std::thread::id thread : List.Threads) EXPECT_EQ(thread, std::this_thread::get_id());
  // At the work's turns (after rows 2 and 4) the rows told so far were shown; the window's
  // own answers in between may come at any row.
  EXPECT_NE(std::find(rowsAtTurns.begin(), rowsAtTurns.end(), 2u), rowsAtTurns.end());
  EXPECT_NE(std::find(rowsAtTurns.begin(), rowsAtTurns.end(), 4u), rowsAtTurns.end());
}

}  // namespace
