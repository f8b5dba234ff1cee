// The office process one player starts for its workbooks: soffice.bin run headless with a
// profile folder of its own (never the user's) and listening only on a pipe of its own. It is
// put in a process group of its own and dies with the player, even one that is killed, so that
// no office outlives the program that started it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace runvex::platform::libreoffice {

/// Milliseconds of the monotonic clock.
int64_t MonotonicMs();
/// Sleeps `ms` milliseconds (a slice of a wait for a condition).
void NapMs(int64_t ms);

class OfficeProcess {
 public:
  /// Starts `program_dir`/soffice.bin; null when the profile folder cannot be made or the
  /// program cannot be started.
  static std::unique_ptr<OfficeProcess> Start(const std::string& program_dir);
  /// Ends the process group if it still runs and removes the profile folder.
  ~OfficeProcess();
  OfficeProcess(const OfficeProcess&) = delete;
  OfficeProcess& operator=(const OfficeProcess&) = delete;

  /// The name of the pipe the office accepts connections on.
  const std::string& pipe_name() const { return pipe_name_; }
  const std::string& profile_folder() const { return profile_; }
  pid_t pid() const { return pid_; }

  /// Whether the office still runs. An office that ended asking to be started again (as one does
  /// after it made a new profile) is started again.
  bool Running();
  /// Waits until the office has ended, at most `timeout_ms`; true when it has.
  bool WaitForEnd(int64_t timeout_ms);
  /// Ends the office and everything it started at once.
  void Kill();
  /// Notes the pipes the running office listens on, to remove them should it be killed (an
  /// office that is asked to end removes them itself).
  void NotePipes();

 private:
  OfficeProcess() = default;
  bool Launch();

  std::string program_;
  std::string profile_;
  std::string pipe_name_;
  pid_t pid_ = -1;  // -1 once reaped
  int restarts_ = 0;
  std::vector<std::string> pipes_;
};

}  // namespace runvex::platform::libreoffice
