// Starting and ending programs without a shell: the Windows command-line splitting that program
// parameters follow, PATH look-up, detached starts that leave no zombie behind, bounded waits,
// and the image names a process answers to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runvex::platform::x11 {

/// Splits parameters as CommandLineToArgvW splits every argument after the program name:
/// blanks and tabs separate outside quotes; quotes group and are removed; 2n backslashes before
/// a quote give n backslashes and a quote that groups, 2n + 1 give n backslashes and a literal
/// quote; backslashes before anything else stay; "" inside a group is a literal quote that ends
/// the group.
std::vector<std::u16string> SplitCommandLine(std::u16string_view parameters);

/// The first regular, executable `name` in the folders of $PATH (an empty entry is the current
/// folder); nothing when there is none. `name` must not contain '/'.
std::optional<std::string> FindOnPath(const std::string& name);

/// How a detached start went.
struct StartResult {
  /// 0 when the program started; else the errno of the failed start.
  int start_error = 0;
  /// When a wait was asked for: the program's exit code if it ended within the time, -1 when it
  /// was still running at the limit, -2 when a signal ended it.
  int exit_code = -1;
};

/// Starts `path` with `argv` (argv[0] included) in a session of its own, its standard input
/// from /dev/null, signals at their defaults and no descriptor beyond 0 to 2 inherited. The
/// program is not our child, so it needs no reaping. With `wait_ms` above 0 the start waits at
/// most that long for the program to end, to learn its exit code.
StartResult StartDetached(const std::string& path, const std::vector<std::string>& argv,
                          uint32_t wait_ms);

/// Runs `path` with `argv` as our child, its standard input and output on /dev/null, and waits
/// at most `limit_ms` for it; one still running then is killed. The exit code, or -1 when it
/// could not start, was killed or ended by a signal.
int RunAndWait(const std::string& path, const std::vector<std::string>& argv, uint32_t limit_ms);

/// True when a process with these names (UTF-8, as /proc gives them) answers to the image name
/// asked for: compared without regard to case, a trailing ".exe" on either side ignored.
/// `exe_base` is the executable's file name, `comm` the kernel's (at most 15 bytes), `argv0_base`
/// the file name of argument 0 and `argv1_base` that of argument 1 (a script's own file when an
/// interpreter runs it); empty ones match nothing, and so does an empty request. A request
/// longer than 15 bytes matches a 15-byte comm by its start only where no full name says
/// otherwise: when neither the executable nor argument 0 is known, or when argument 1 is the
/// name asked for (a script, whose comm is its own name cut short).
bool ImageNameMatches(std::u16string_view wanted, std::string_view exe_base,
                      std::string_view comm, std::string_view argv0_base,
                      std::string_view argv1_base = {});

/// Kills with SIGKILL every process of our own user but this one that answers to `image_name`,
/// then waits at most `limit_ms` until each is gone (a zombie counts as gone). Gives how many
/// were signalled.
int KillProcessesByImageName(std::u16string_view image_name, uint32_t limit_ms);

}  // namespace runvex::platform::x11
