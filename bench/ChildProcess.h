#pragma once
// Runs a program to its end as a benchmark measures it: wall time, CPU time and peak
// resident memory. A child's peak counts the pages of the bench's own process at the fork,
// so a bench keeps little in memory when it starts one.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

struct TChild {
  double Seconds = 0;
  double CpuSeconds = 0;  // user and system: what a busy machine does not inflate
  long PeakKiB = 0;
  int Status = -1;  // the exit status, -1 when it did not exit
};

// Runs a command to its end, its standard output into `output`, its standard error nowhere;
// in `folder` when one is named (for a program that leaves a log where it runs).
inline TChild RunChild(const std::vector<std::string>& arguments,
                       const std::string& output = "/dev/null", const std::string& folder = "") {
  const auto started = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(126);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::dup2(null, STDIN_FILENO);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  const auto seconds = [](const timeval& time) { return double(time.tv_sec) + time.tv_usec / 1e6; };
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
          seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_maxrss,
          WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}
