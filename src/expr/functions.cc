#include "expr/functions.h"

#include "base/app_message.h"
#include "base/format.h"
#include "base/installation.h"
#include "base/text.h"
#include "expr/nodes.h"
#include "expr/value_obj.h"

namespace runvex::expr {
namespace {

int32_t RUNVEX_CALL EmptyModuleInit() { return 1; }

// The name under which a plug-in exports its record, and the first interface version refused.
constexpr char kPluginExport[] = "_PLUGIN";
constexpr int32_t kFirstRefusedVersion = 52;

FunctionRegistry* g_current = nullptr;

}  // namespace

FunctionRegistry::FunctionRegistry(ModuleSources sources)
    // Stands in for the built-in library when the sources name no record.
    : empty_builtin_{RV_INTERFACE_VERSION, 0, nullptr, EmptyModuleInit, nullptr, nullptr, nullptr, {}},
      builtin_(sources.builtin ? sources.builtin : &empty_builtin_),
      host_(sources.host),
      plugins_(sources.plugins) {}

FunctionRegistry::~FunctionRegistry() = default;

FunctionRegistry& FunctionRegistry::Current() { return base::InstalledOrStop(g_current, "function registry"); }

FunctionRegistry* FunctionRegistry::SetCurrent(FunctionRegistry* registry) { return std::exchange(g_current, registry); }

std::u16string PluginModuleName(std::u16string_view path) { return base::FileStem(path); }

void FunctionRegistry::LoadModules() {
  // Only the first call loads: a process whose modules offer no function at all must not
  // register them again for every script it reads.
  if (loaded_ || !functions_.empty()) return;
  loaded_ = true;
  if (host_) builtin_->host = *host_;
  if (builtin_->init) builtin_->init();  // its result is not checked
  RegisterModule(builtin_, u"");
  if (plugins_) LoadPlugins(*plugins_);
}

void FunctionRegistry::CallRunStartHooks() {
  for (const ModuleEntry& entry : modules_) {
    if (entry.module->run_start) entry.module->run_start();
  }
}

void FunctionRegistry::CallRunEndHooks(int32_t stopped_by_hotkey) {
  for (const ModuleEntry& entry : modules_) {
    if (entry.module->run_end) entry.module->run_end(stopped_by_hotkey);
  }
}

void FunctionRegistry::LoadPlugins(PluginLibraries& libraries) {
  for (const std::u16string& path : libraries.ListPluginFiles()) {
    void* library = libraries.Load(path);
    if (!library) continue;
    auto* record = static_cast<FunctionModule*>(libraries.FindExport(library, kPluginExport));
    if (!record || record->version >= kFirstRefusedVersion || !record->init) {
      libraries.Unload(library);
      continue;
    }
    if (host_) record->host = *host_;
    // The init fills the function count and the descriptor array.
    if (record->init() == 0) {
      libraries.Unload(library);
      continue;
    }
    // Loaded libraries stay loaded for the life of the session (the library's plug-in files
    // unload them when it ends).
    RegisterModule(record, PluginModuleName(path));
  }
}

void FunctionRegistry::RegisterModule(FunctionModule* module, std::u16string_view name) {
  if (!module) return;
  std::u16string prefix;
  if (!name.empty()) {
    prefix = name;
    prefix += u'.';
  }
  modules_.push_back(ModuleEntry{module, prefix});
  if (!module->functions) return;
  for (int32_t i = 0; i < module->function_count; ++i) {
    FunctionDesc* desc = module->functions[i];
    if (!desc) break;
    desc->module = module;
    std::u16string full = prefix;
    if (desc->name) full += desc->name;
    functions_[std::move(full)] = desc;
  }
}

const FunctionDesc* FunctionRegistry::FindFunction(std::u16string_view full_name) const {
  auto it = functions_.find(full_name);
  return it == functions_.end() ? nullptr : it->second;
}

const FunctionDesc* FunctionRegistry::BindFunction(std::u16string_view full_name) {
  LoadModules();
  if (const FunctionDesc* desc = FindFunction(full_name)) return desc;
  auto it = missing_.find(full_name);
  if (it != missing_.end()) return &it->second->desc;
  auto placeholder = std::make_unique<Placeholder>();
  placeholder->name = full_name;
  placeholder->desc.name = placeholder->name.c_str();
  placeholder->desc.module = builtin_;
  const FunctionDesc* desc = &placeholder->desc;
  missing_.emplace(std::u16string(full_name), std::move(placeholder));
  base::ShowAppMessage(base::Format(kMissingFunctionMessage, {full_name}));
  return desc;
}

void LoadModules() { FunctionRegistry::Current().LoadModules(); }
void RegisterModule(FunctionModule* module, std::u16string_view name) {
  FunctionRegistry::Current().RegisterModule(module, name);
}
const FunctionDesc* BindFunction(std::u16string_view full_name) { return FunctionRegistry::Current().BindFunction(full_name); }

ItemRef CallFunction(const ExprItem_Fun& call) {
  const FunctionDesc* desc = call.desc();
  if (!desc || !desc->callback) return nullptr;
  const auto& args = call.args();
  std::vector<ValueRef> wrappers;
  std::vector<Value_Obj*> argv;
  wrappers.reserve(args.size());
  argv.reserve(args.size());
  for (const auto& arg : args) {
    // An argument that yields nothing still takes its place, as an empty wrapper.
    wrappers.push_back(WrapValue(ValueOf(arg.get())));
    argv.push_back(wrappers.back().get());
  }
  Value_Obj* slot = nullptr;
  // The callback answers with the slot it was given; the host reads its own slot and never
  // follows a pointer that a module made up.
  desc->callback(&slot, static_cast<int32_t>(argv.size()), argv.empty() ? nullptr : argv.data());
  ValueRef result = ValueRef::Adopt(slot);  // the module handed over one reference
  return UnwrapValue(result.get());
}

}  // namespace runvex::expr
