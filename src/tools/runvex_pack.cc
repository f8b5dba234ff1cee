// runvex-pack: makes a player executable from a player program and binary action scripts.
#include <cstdio>
#include <string>
#include <vector>

#include "base/text.h"
#include "tools/pack.h"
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
  // The players it finds by itself lie relative to its own file.
  const std::string self = runvex::base::Utf16ToUtf8(system_files::ProgramPath());
  const int status = runvex::tools::RunPack(args, out, err, self);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fwrite(err.data(), 1, err.size(), stderr);
  return std::fflush(stdout) == 0 ? status : 2;
}
