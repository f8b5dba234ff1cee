// The run driver: the whole life of a player run. It reads the package out of the program's own
// file, loads the root script and every script it plays, opens the progress window, plays the
// root script a counted number of times or until the run time has passed, and closes the host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "format/package.h"

namespace runvex::player {

/// The handler of the host's kMsgRunPlayer: reads the executable the desktop names
/// (Desktop::ProgramPath), plays its package and posts kMsgClose to the host. Shows no message
/// of its own; every failure ends the run silently.
void RunPlayer();

/// RunPlayer on a given file instead of the program's own.
void RunPlayerFile(const std::string& path);

/// RunPlayer on a file image already read (nothing: the file could not be read).
void RunPlayerImage(std::optional<format::FileImage> image);

/// Run setup: invocations discarded, the repeat, internal and run scopes emptied, the last
/// picture region reset, the mouse settings read, the modules' run-start hooks called.
void PrepareRun();

/// Run teardown: invocations discarded, the three global scopes emptied, the modules' run-end
/// hooks called with the stopped-by-hotkey flag.
void FinishRun();

/// The top line of the progress window for one repetition: counted ("Repeat %d times, current
/// %d") or, with `rep` -1, timed ("Started at %02d:%02d:%02d, current %d" with the start time
/// in local time).
std::u16string RepeatLineText(int32_t rep, uint32_t repetition, int64_t start_time);

}  // namespace runvex::player
