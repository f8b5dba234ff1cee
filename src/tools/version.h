// The version every tool answers --version with, set once for the whole project by the build.
#pragma once

#include <string>
#include <vector>

namespace runvex::tools {

/// The project's version, such as 0.1.0.
std::string Version();

/// "NAME VERSION" and a line feed: what `NAME --version` prints.
std::string VersionLine(const std::string& tool);

/// True when the command line asks for the version: --version before any "--".
bool AsksVersion(const std::vector<std::string>& args);

}  // namespace runvex::tools
