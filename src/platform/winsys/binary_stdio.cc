// Linked into the command-line tools on Windows: standard output and error in binary mode, so a
// tool writes the same bytes (LF line ends) as on Linux and a description or a decoded script
// compares equal on both.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace {

const bool binary_stdio = [] {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  return true;
}();

}  // namespace
