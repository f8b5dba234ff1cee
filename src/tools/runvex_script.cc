// runvex-script: between binary action scripts and their source form.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/script.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string out, err;
  const int status = runvex::tools::RunScript(args, out, err);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fwrite(err.data(), 1, err.size(), stderr);
  return std::fflush(stdout) == 0 ? status : 2;
}
