// The built-in function library as the program installs it.
#pragma once

namespace runvex::functions {

/// Installs the built-in module, the host table and the plug-in files of the program's PLUGIN
/// folder (through the current desktop) into the function registry, before the first script is
/// read. Idempotent.
void InstallBuiltinLibrary();

}  // namespace runvex::functions
