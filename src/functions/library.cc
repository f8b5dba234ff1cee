// Installs the built-in library into the function registry: the module record, the host table
// every module receives, and the plug-in files of the current desktop.
#include "functions/library.h"

#include <memory>

#include "expr/functions.h"
#include "functions/host.h"
#include "functions/module.h"
#include "platform/desktop.h"

namespace runvex::functions {

void InstallBuiltinLibrary() {
  expr::FunctionRegistry::SetBuiltinModule(BuiltinModuleRecord());
  expr::FunctionRegistry::SetHostApi(&Host());
  // One adapter per desktop, kept for the process: the registry holds a plain pointer to it.
  static platform::Desktop* adapted = nullptr;
  static std::unique_ptr<DesktopPluginLibraries> plugins;
  platform::Desktop* desktop = platform::TryCurrent();
  if (desktop != adapted) {
    adapted = desktop;
    plugins = desktop ? std::make_unique<DesktopPluginLibraries>(*desktop) : nullptr;
    expr::FunctionRegistry::SetPluginLibraries(plugins.get());
  }
}

}  // namespace runvex::functions
