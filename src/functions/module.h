// The pieces the library installs into the function registry: the built-in module record, the
// plug-in files over the desktop, and the local-time conversions the date-time entries share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "expr/functions.h"
#include "expr/values.h"
#include "platform/desktop.h"
#include "runvex/plugin.h"

namespace runvex::functions {

/// The built-in module's record: version 51, no hooks; its init builds the 91 descriptors once
/// and returns 1.
FunctionModule* BuiltinModuleRecord();

/// Number of built-in functions.
inline constexpr int32_t kBuiltinCount = 91;

/// The plug-in files of the program's folder: "PLUGIN/*.plx" beside the program, in the order
/// the desktop lists them, loaded through the desktop's dynamic libraries.
class DesktopPluginLibraries : public expr::PluginLibraries {
 public:
  explicit DesktopPluginLibraries(platform::Desktop& desktop) : desktop_(desktop) {}
  std::vector<std::u16string> ListPluginFiles() override;
  void* Load(const std::u16string& path) override;
  void* FindExport(void* library, const char* name) override;
  void Unload(void* library) override;

 private:
  platform::Desktop& desktop_;
};

/// Local calendar fields to stored seconds through the current clock (mktime: fields out of
/// range are normalised); the result cut to 32 bits.
int32_t LocalTimeToSeconds(const expr::DateTimeFields& fields);
/// Stored seconds to local calendar fields, through the same clock as LocalTimeToSeconds.
expr::DateTimeFields SecondsToLocalTime(int32_t seconds);

}  // namespace runvex::functions
