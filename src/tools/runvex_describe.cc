// runvex-describe FILE: prints the settings, steps and loading messages of a player executable
// or of a bare action script.
#include <cstdio>
#include <string>

#include "platform/posix/services.h"
#include "tools/describe.h"
#include "tools/version.h"

namespace {

const char kUsage[] =
    "usage: runvex-describe FILE\n"
    "       runvex-describe --help | --version\n"
    "\n"
    "Prints what the player executable or bare action script FILE holds: the package settings,\n"
    "one tab-separated line per step (PATH TYPE DESCRIPTION NAME DIS), the sub-scripts the root\n"
    "script plays and every message that loading shows.\n"
    "\n"
    "  --help     this text\n"
    "  --version  the version\n";

}  // namespace

int main(int argc, char** argv) {
  const std::string arg = argc == 2 ? argv[1] : "";
  if (arg == "--help" || arg == "-h" || arg == "--version") {
    const std::string text = arg == "--version" ? runvex::tools::VersionLine("runvex-describe") : kUsage;
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: runvex-describe FILE\n");
    return 2;
  }
  // Dates in descriptions are shown in the zone TZ names: the description's session keeps the
  // services installed here.
  runvex::platform::posix::SystemServices system;
  runvex::platform::ScopedServices services(system.services());
  std::string out, error;
  int status = runvex::tools::DescribeFile(argv[1], out, error);
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (status != runvex::tools::kDescribed) std::fprintf(stderr, "runvex-describe: %s: %s\n", argv[1], error.c_str());
  return std::fflush(stdout) == 0 ? status : 1;
}
