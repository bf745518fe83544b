// The whole road through the real wizard window (offscreen, services injected, buttons
// clicked): scan a page-cached 1 GiB image holding about 400 MiB of photos, tick all
// with "Select All" and recover them, as a ratio to the headless tool doing the same in
// the same run. Bar: at most 1.2. The wizard's extra work is its widgets, the message
// pump, one thumbnail header per find and the decoding of the first page's eight photos,
// which the tool does not draw.
//
// usage: bench-wizard PATH-TO-diruruzuz-scan

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchServices.h"
#include "tests/support/PhotoCard.h"
#include "wizard/qt/frmMainWindow.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int64_t kImageBytes = int64_t{1} << 30;
constexpr int64_t kPhotoBytes = int64_t{400} << 20;
constexpr int kRounds = 6;  // even, so that each side goes first as often

double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double SecondsSince(Clock::time_point started) {
  return std::chrono::duration<double>(Clock::now() - started).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "bench-wizard: %s\n", why.c_str());
  std::exit(1);
}

// Photos of 1 to 4 MB with 128 KiB of noise after each, until about kPhotoBytes; the
// number laid.
size_t BuildImage(const std::string& path) {
  return fixtures::WritePhotoCard(path, kImageBytes, kPhotoBytes, 128 << 10);
}

void RunTool(const std::string& tool, const std::string& image, const std::string& out) {
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child == 0) {
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
      ::_exit(127);
    ::execl(tool.c_str(), tool.c_str(), image.c_str(), out.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail(tool + " failed");
}

void PageCache(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) Fail("cannot read " + path);
  std::vector<char> chunk(1 << 20);
  while (std::fread(chunk.data(), 1, chunk.size(), file) == chunk.size()) {
  }
  std::fclose(file);
}

void EmptyFolder(const std::string& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
}

size_t FilesIn(const std::string& folder) {
  return static_cast<size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// A click and the repaint that follows it, so that what is drawn lazily is counted too.
void Click(TfrmMain& window, const char* button) {
  QTest::mouseClick(window.findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
  QCoreApplication::processEvents();
}

struct TWizardTimes {
  double Scan = 0;     // "Start Scan", thumbnails included
  double Recover = 0;  // "Select All" and "Recover"
  double ScanCpu = 0, RecoverCpu = 0, SelectAll = 0;
  double Total() const { return Scan + Recover; }
};

// One road through the window, from "Start Scan" to the end of "Recover".
TWizardTimes RunWizard(const std::string& image, const std::string& out, size_t expectedFinds) {
  TfrmMain window(BenchServices(image, out));
  window.show();
  window.findChild<QComboBox*>("cbDriveBox")->setCurrentIndex(0);

  TWizardTimes times;
  auto started = Clock::now();
  double cpu = CpuSeconds();
  Click(window, "btnScan");
  times.Scan = SecondsSince(started);
  times.ScanCpu = CpuSeconds() - cpu;
  started = Clock::now();
  cpu = CpuSeconds();
  Click(window, "btnSelectAll");
  times.SelectAll = SecondsSince(started);
  Click(window, "btnRecover");
  times.Recover = SecondsSince(started);
  times.RecoverCpu = CpuSeconds() - cpu;

  const QString page = window.findChild<QStackedWidget*>("pcMain")->currentWidget()->objectName();
  if (page != "tsSavePhotos" || window.RecoveredFiles.size() != expectedFinds) {
    Fail("the wizard ended on " + page.toStdString() + " with " +
         std::to_string(window.RecoveredFiles.size()) + " finds");
  }
  return times;
}

double TimeTool(const std::string& tool, const std::string& image, const std::string& out) {
  const auto started = Clock::now();
  RunTool(tool, image, out);
  return SecondsSince(started);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) Fail("usage: bench-wizard PATH-TO-diruruzuz-scan");
  const std::string tool = fs::absolute(argv[1]).string();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);

  const fs::path work =
      fs::temp_directory_path() / ("diruruzuz-bench-wizard-" + std::to_string(::getpid()));
  fs::create_directories(work);
  // Each side keeps its temporary files in a folder of its own, so that neither pays for
  // truncating the other's files of the same names.
  const std::string toolTemp = (work / "tmp-tool").string();
  const std::string wizardTemp = (work / "tmp-wizard").string();
  fs::create_directories(toolTemp);
  fs::create_directories(wizardTemp);
  const std::string image = (work / "card.img").string();
  const size_t photos = BuildImage(image);
  PageCache(image);
  std::printf("image: %lld MiB, %zu photos, about %lld MiB of them\n",
              static_cast<long long>(kImageBytes >> 20), photos,
              static_cast<long long>(kPhotoBytes >> 20));

  std::vector<double> toolTimes, wizardTimes, ratios;
  const int rounds = qEnvironmentVariableIsSet("BENCH_ROUNDS")
                         ? qEnvironmentVariableIntValue("BENCH_ROUNDS")
                         : kRounds;
  const std::string toolOut = (work / "out-tool").string();
  const std::string wizardOut = (work / "out-wizard").string();
  for (int round = 0; round < rounds; ++round) {
    double toolSeconds = 0;
    TWizardTimes wizard;
    // Turn about, the order changing every round. Each turn starts from the same state:
    // no output or temporary file of an earlier turn left (their pages freed), the disk
    // having taken every write and settled. Otherwise the second of a round pays for
    // memory the first left taken, which on a virtual machine costs more than the work.
    for (int turn = 0; turn < 2; ++turn) {
      const bool toolTurn = (round + turn) % 2 == 0;
      const std::string& out = toolTurn ? toolOut : wizardOut;
      const std::string& temp = toolTurn ? toolTemp : wizardTemp;
      EmptyFolder(out);
      EmptyFolder(temp);
      ::sync();
      std::this_thread::sleep_for(std::chrono::seconds(2));  // let the disk settle
      ::setenv("TMPDIR", temp.c_str(), 1);
      if (toolTurn) {
        toolSeconds = TimeTool(tool, image, out);
      } else {
        wizard = RunWizard(image, out, photos);
      }
      if (FilesIn(out) != photos) Fail("a recovery is missing photos");
    }
    const double wizardSeconds = wizard.Total();
    toolTimes.push_back(toolSeconds);
    wizardTimes.push_back(wizardSeconds);
    ratios.push_back(wizardSeconds / toolSeconds);
    std::printf(
        "round %d: tool %.3f s, wizard %.3f s (scan %.3f, cpu %.3f; recover %.3f, cpu %.3f, select "
        "all %.3f), "
        "ratio %.2f\n",
        round + 1, toolSeconds, wizardSeconds, wizard.Scan, wizard.ScanCpu, wizard.Recover,
        wizard.RecoverCpu, wizard.SelectAll, wizardSeconds / toolSeconds);
  }
  if (!qEnvironmentVariableIsSet("BENCH_KEEP")) fs::remove_all(work);

  const double ratio = Median(ratios);
  std::printf("median: tool %.3f s, wizard %.3f s\n", Median(toolTimes), Median(wizardTimes));
  std::printf("best: tool %.3f s, wizard %.3f s, ratio %.2f\n",
              *std::min_element(toolTimes.begin(), toolTimes.end()),
              *std::min_element(wizardTimes.begin(), wizardTimes.end()),
              *std::min_element(wizardTimes.begin(), wizardTimes.end()) /
                  *std::min_element(toolTimes.begin(), toolTimes.end()));
  std::printf("wizard / tool, median of the rounds: %.2f (bar: at most 1.20) %s\n", ratio,
              ratio <= 1.2 ? "PASS" : "FAIL");
  return ratio <= 1.2 ? 0 : 1;
}
