/*
 * Turns the build's version macro into printable text and detects a request for it in an argument
 * list.
 */
#include "tools/version.h"

#ifndef RUNVEX_VERSION
#error "RUNVEX_VERSION is set by the build"
#endif

namespace runvex::tools {

std::string Version() { return RUNVEX_VERSION; }

std::string VersionLine(const std::string& tool) { return tool + " " + Version() + "\n"; }

// The first exact match decides, so {"x", "--", "--version"} gives false, as does an empty list.
bool AsksVersion(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--") return false;
    if (a == "--version") return true;
  }
  return false;
}

}  // namespace runvex::tools
