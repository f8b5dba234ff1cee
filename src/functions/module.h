// The pieces the library supplies to the function registry: the built-in module, the plug-in
// files over the desktop, and the local-time conversions the date-time entries share.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "expr/functions.h"
#include "expr/values.h"
#include "platform/desktop.h"
#include "runvex/plugin.h"

namespace runvex::functions {

/// Number of built-in functions.
inline constexpr int32_t kBuiltinCount = 91;

/// One built-in function as its reference shows it, read from the module's own table: the
/// declared parameters with their kinds ("number", "text", "date-time", "object", "boolean",
/// "value", "any") and the defaults an editor offers (empty: none; a call passes them itself),
/// the result kind ("nothing" when there is none) and one line on what it does.
struct BuiltinParamInfo {
  std::u16string name;
  std::string kind;
  std::string default_value;
};
struct BuiltinInfo {
  std::u16string name;
  std::string result;
  std::vector<BuiltinParamInfo> params;
  std::string summary;
};
/// Every built-in function, by name.
std::vector<BuiltinInfo> BuiltinFunctions();

/// The built-in module of one library: its record (version 51, no hooks) and the 91
/// descriptors, which the record's first init builds with their defaults. The record's init has
/// no context argument: it builds the module of the current library.
class BuiltinModule {
 public:
  BuiltinModule();
  /// Releases the defaults the descriptors hold.
  ~BuiltinModule();
  BuiltinModule(const BuiltinModule&) = delete;
  BuiltinModule& operator=(const BuiltinModule&) = delete;

  FunctionModule* record() { return &record_; }
  /// Builds the descriptors on the first call only and fills the record's count and list.
  void Build();

 private:
  FunctionModule record_;
  FunctionDesc descs_[kBuiltinCount] = {};
  FunctionDesc* table_[kBuiltinCount] = {};
  bool built_ = false;
};

/// The built-in module's record of the current library (library.h).
FunctionModule* BuiltinModuleRecord();

/// The plug-in files of the program's folder: "PLUGIN/*.plx" beside the program, in the order
/// the desktop lists them, loaded through the desktop's dynamic libraries. What is still loaded
/// through it when it ends is unloaded then.
class DesktopPluginLibraries : public expr::PluginLibraries {
 public:
  explicit DesktopPluginLibraries(platform::Desktop& desktop) : desktop_(desktop) {}
  ~DesktopPluginLibraries() override;
  DesktopPluginLibraries(const DesktopPluginLibraries&) = delete;
  DesktopPluginLibraries& operator=(const DesktopPluginLibraries&) = delete;

  std::vector<std::u16string> ListPluginFiles() override;
  void* Load(const std::u16string& path) override;
  void* FindExport(void* library, const char* name) override;
  void Unload(void* library) override;

 private:
  platform::Desktop& desktop_;
  // Loads not yet matched by an unload, by library, in the order of their first load.
  std::vector<void*> order_;
  std::map<void*, int> loaded_;
};

/// Local calendar fields to stored seconds through the current clock (mktime: fields out of
/// range are normalised); the result cut to 32 bits.
int32_t LocalTimeToSeconds(const expr::DateTimeFields& fields);
/// Stored seconds to local calendar fields, through the same clock as LocalTimeToSeconds.
expr::DateTimeFields SecondsToLocalTime(int32_t seconds);

}  // namespace runvex::functions
