// runvex-pack: makes a player executable from a player program and binary action scripts.
#include <cstdio>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/posix/files.h"
#include "tools/pack.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string out, err;
  // The players it finds by itself lie relative to its own file.
  const std::string self = runvex::base::Utf16ToUtf8(runvex::platform::posix::ProgramPath());
  const int status = runvex::tools::RunPack(args, out, err, self);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fwrite(err.data(), 1, err.size(), stderr);
  return std::fflush(stdout) == 0 ? status : 2;
}
