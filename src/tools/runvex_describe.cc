// runvex-describe FILE: prints the settings, steps and loading messages of a player executable,
// of a bare action script or of its source form.
#include <cstdio>
#include <string>
#include <vector>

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
  // Dates in descriptions are shown in the zone TZ names: the description's session keeps the
  // services installed here.
  runvex::platform::posix::SystemServices system;
  runvex::platform::ScopedServices services(system.services());
  std::string out, err;
  const int status = runvex::tools::RunDescribe(std::vector<std::string>(argv + 1, argv + argc), out, err);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fputs(err.c_str(), stderr);
  return std::fflush(stdout) == 0 ? status : 1;
}
