// runvex-describe FILE: prints the settings, steps and loading messages of a player executable
// or of a bare action script.
#include <cstdio>
#include <string>

#include "tools/describe.h"
// A main picks its platform's services.
#ifdef _WIN32
#include "platform/winsys/services.h"
namespace system_services = runvex::platform::winsys;
#else
#include "platform/posix/services.h"
namespace system_services = runvex::platform::posix;
#endif

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: runvex-describe FILE\n");
    return 2;
  }
  // Dates in descriptions are shown in the zone TZ names: the description's session keeps the
  // services installed here.
  system_services::SystemServices system;
  runvex::platform::ScopedServices services(system.services());
  std::string out, error;
  int status = runvex::tools::DescribeFile(argv[1], out, error);
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (status != runvex::tools::kDescribed) std::fprintf(stderr, "runvex-describe: %s: %s\n", argv[1], error.c_str());
  return std::fflush(stdout) == 0 ? status : 1;
}
