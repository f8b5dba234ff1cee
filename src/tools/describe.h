// runvex-describe: prints what a player executable or an action script holds, one
// tab-separated line per setting, event and message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "events/event.h"

namespace runvex::tools {

/// A field as it may stand between tabs and be printed to a terminal: CR, LF, TAB and backslash
/// become \r, \n, \t and \\; every other control code (below U+0020, U+007F to U+009F)
/// becomes \xHH and every text-direction control (U+061C, U+200E, U+200F, U+202A to U+202E,
/// U+2066 to U+2069) \uHHHH, upper-case hex. So no text can break the line format, drive the
/// terminal or reorder what is shown. UTF-8.
std::string EscapeField(std::u16string_view text);

/// One line per event of the list in pre-order: step number, type id, description, name, DIS.
void DescribeEvents(const events::EventList& list, std::string& out);

/// Exit statuses of Describe.
enum DescribeStatus : int { kDescribed = 0, kNotDescribable = 1 };

/// Describes a file image. `path` is the name the image was read by: it stands in the messages
/// about a bare script. A player image gives its settings, its root script and every sub-script
/// that loading resolves; a bare script its events. Messages that loading shows appear as
/// `message` lines where they happen. On kNotDescribable, `error` says why in one line.
int DescribeImage(const uint8_t* data, size_t length, std::u16string_view path, std::string& out,
                  std::string& error);

/// Reads the file and describes it; a file that cannot be read gives kNotDescribable. A source
/// document is described as the script it encodes to (warnings of its checks first, as
/// `warning` lines); one that does not encode gives kNotDescribable with the encoder's line.
int DescribeFile(const std::string& path, std::string& out, std::string& error);

/// The usage text that --help prints.
std::string DescribeUsage();

/// The whole command: 0 described (or --help, usage on `out`), 1 not describable and 2 a wrong
/// use, each with one line on `err`.
int RunDescribe(const std::vector<std::string>& args, std::string& out, std::string& err);

}  // namespace runvex::tools
