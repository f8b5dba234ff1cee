// runvex-describe FILE: prints the settings, steps and loading messages of a player executable,
// of a bare action script or of its source form.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/describe.h"
// A main picks its platform's services.
#ifdef _WIN32
#include "platform/winsys/files.h"
#include "platform/winsys/services.h"
namespace system_services = runvex::platform::winsys;
#else
#include "platform/posix/files.h"
#include "platform/posix/services.h"
namespace system_services = runvex::platform::posix;
#endif

int main(int argc, char** argv) {
  // Dates in descriptions are shown in the zone TZ names: the description's session keeps the
  // services installed here.
  system_services::SystemServices system;
  runvex::platform::ScopedServices services(system.services());
  std::string out, err;
  const int status = runvex::tools::RunDescribe(system_services::ProgramArguments(argc, argv), out, err);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fputs(err.c_str(), stderr);
  return std::fflush(stdout) == 0 ? status : 1;
}
