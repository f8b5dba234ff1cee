// runvex-script: between binary action scripts and their source form.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/script.h"
// A main picks its platform's services.
#ifdef _WIN32
#include "platform/winsys/files.h"
namespace system_files = runvex::platform::winsys;
#else
#include "platform/posix/files.h"
namespace system_files = runvex::platform::posix;
#endif

int main(int argc, char** argv) {
  const std::vector<std::string> args = system_files::ProgramArguments(argc, argv);
  std::string out, err;
  const int status = runvex::tools::RunScript(args, out, err);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fwrite(err.data(), 1, err.size(), stderr);
  return std::fflush(stdout) == 0 ? status : 2;
}
