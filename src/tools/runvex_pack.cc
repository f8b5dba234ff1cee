// runvex-pack: makes a player executable from a player program and binary action scripts.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/pack.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string out, err;
  const int status = runvex::tools::RunPack(args, out, err);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fwrite(err.data(), 1, err.size(), stderr);
  return std::fflush(stdout) == 0 ? status : 2;
}
