// Modules and the function map: how a call node finds its function, what a missing function
// becomes, and how a call is carried out.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "expr/item.h"
#include "runvex/plugin.h"

namespace runvex::expr {

class ExprItem_Fun;

/// The platform side of plug-in loading: the files of the program's PLUGIN folder and the
/// dynamic libraries behind them. A platform without dynamic libraries lists no files.
class PluginLibraries {
 public:
  virtual ~PluginLibraries() = default;
  /// Full paths of the plug-in files in the order the file system lists them, directories,
  /// "." and ".." left out.
  virtual std::vector<std::u16string> ListPluginFiles() = 0;
  /// The loaded library, or null when it cannot be loaded.
  virtual void* Load(const std::u16string& path) = 0;
  /// The address of the data object the library exports under the name, or null.
  virtual void* FindExport(void* library, const char* name) = 0;
  virtual void Unload(void* library) = 0;
};

/// The module name of a plug-in file: its file name without the extension (the text before the
/// last '.'), so ".../PLUGIN/My.Utils.plx" gives "My.Utils" and ".../PLUGIN/.plx" gives "".
std::u16string PluginModuleName(std::u16string_view path);

/// The message shown, once per name, for a call of a function that no module registered.
inline constexpr std::u16string_view kMissingFunctionMessage =
    u"The plug-in function \"%s\" does not exist!\nPlease make sure you have installed the plug-in.";

/// Where a registry's modules come from (the function library supplies them). Each must outlive
/// the registry.
struct ModuleSources {
  /// The built-in module's record; an empty module without one.
  FunctionModule* builtin = nullptr;
  /// The host table copied into every record before its init runs; without one the records'
  /// tables are left as they are.
  const HostApi* host = nullptr;
  /// The plug-in files; without them there are no plug-ins.
  PluginLibraries* plugins = nullptr;
};

/// The module list, the function map and the missing-function map of one player session.
class FunctionRegistry {
 public:
  struct ModuleEntry {
    FunctionModule* module;
    std::u16string prefix;  // empty for the built-in module, else "<name>."
  };

  explicit FunctionRegistry(ModuleSources sources = {});
  ~FunctionRegistry();
  FunctionRegistry(const FunctionRegistry&) = delete;
  FunctionRegistry& operator=(const FunctionRegistry&) = delete;

  /// The installed registry (the player session's). Trees read while it is installed point at
  /// its descriptors and must not outlive it.
  static FunctionRegistry& Current();
  /// Installs a registry and gives back the previous one.
  static FunctionRegistry* SetCurrent(FunctionRegistry* registry);

  /// Registers the built-in module and the plug-ins, on the first call only: each module's
  /// record receives the host table before its init runs; plug-ins with a version of 52 or
  /// more, without init or whose init gives 0 are unloaded and ignored without a message.
  void LoadModules();
  bool modules_loaded() const { return loaded_; }

  /// Appends the module and maps each of its descriptors (up to the function count or the first
  /// null) under the prefix followed by the descriptor's name; a later full name wins.
  void RegisterModule(FunctionModule* module, std::u16string_view name);

  /// The registered descriptor, else the placeholder for the name; the first request for a name
  /// that no module has shows the missing-function message and makes the placeholder. Loads the
  /// modules first (LoadModules), so a stored tree finds the plug-ins' functions however it is
  /// read.
  const FunctionDesc* BindFunction(std::u16string_view full_name);

  /// Calls the run-start hook of every loaded module that has one, in load order.
  void CallRunStartHooks();
  /// Calls the run-end hook of every loaded module that has one, in load order.
  void CallRunEndHooks(int32_t stopped_by_hotkey);

  /// The registered descriptor only, or null.
  const FunctionDesc* FindFunction(std::u16string_view full_name) const;
  const std::vector<ModuleEntry>& modules() const { return modules_; }
  const std::map<std::u16string, FunctionDesc*, std::less<>>& function_map() const { return functions_; }
  size_t missing_count() const { return missing_.size(); }

  /// The built-in module's record (an empty module when the sources name none).
  FunctionModule* builtin_module() const { return builtin_; }

 private:
  void LoadPlugins(PluginLibraries& libraries);

  struct Placeholder {
    std::u16string name;  // owns the text the descriptor points at
    FunctionDesc desc{};
  };

  FunctionModule empty_builtin_;
  FunctionModule* builtin_;
  const HostApi* host_;
  PluginLibraries* plugins_;
  bool loaded_ = false;
  std::vector<ModuleEntry> modules_;
  std::map<std::u16string, FunctionDesc*, std::less<>> functions_;
  std::map<std::u16string, std::unique_ptr<Placeholder>, std::less<>> missing_;
};

/// The operations of the current registry. Binding a name loads the modules; the run driver also
/// loads them once the root script is read, so that a run without calls still runs their hooks.
void LoadModules();
void RegisterModule(FunctionModule* module, std::u16string_view name);
const FunctionDesc* BindFunction(std::u16string_view full_name);

/// Carries out a call: nothing for a descriptor without callback (arguments not evaluated);
/// otherwise each argument evaluated and wrapped, the callback called, its result unwrapped.
ItemRef CallFunction(const ExprItem_Fun& call);

}  // namespace runvex::expr
