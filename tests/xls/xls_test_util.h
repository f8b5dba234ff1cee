// What the spreadsheet tests share: the office processes a program started, found by the
// profile folder every office of this process is given ("runvex-office-<pid>-..."), and a
// wait for a condition with a generous deadline.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace runvex::xls_testing {

/// The processes whose command line names a profile folder of process `owner`'s offices.
inline std::vector<pid_t> OfficeProcessesOf(pid_t owner) {
  const std::string marker = "runvex-office-" + std::to_string(owner) + "-";
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process may end while it is read: what was read by then is its command line.
    std::string cmdline;
    if (std::FILE* f = std::fopen((entry.path() / "cmdline").c_str(), "rb")) {
      char buffer[4096];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) cmdline.append(buffer, n);
      std::fclose(f);
    }
    if (cmdline.find(marker) != std::string::npos) found.push_back(pid_t(std::stol(name)));
  }
  return found;
}

inline std::vector<pid_t> OwnOfficeProcesses() { return OfficeProcessesOf(::getpid()); }

/// Polls `condition` until it holds or `deadline` has passed; whether it held.
inline bool WaitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds deadline = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace runvex::xls_testing
