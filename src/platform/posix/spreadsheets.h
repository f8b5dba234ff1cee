// The spreadsheet application on Linux: LibreOffice Calc, driven by a module of its own
// (platform/libreoffice) that is loaded only when a workbook is first opened or created, so
// that a player without LibreOffice starts and plays everything else.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/services.h"

namespace runvex::platform::posix {

/// The module's file name, and its entry point: starts an office from the folder that holds
/// soffice.bin and gives a running application, or null.
inline constexpr char kSpreadsheetModuleName[] = "runvex-calc.so";
inline constexpr char kSpreadsheetModuleEntry[] = "runvex_start_spreadsheet_application";
using StartSpreadsheetApplication = SpreadsheetApplication* (*)(const char* office_program_folder);

/// The folder LibreOffice's programs are installed in on Debian.
inline constexpr char kOfficeProgramFolder[] = "/usr/lib/libreoffice/program";

class ModuleSpreadsheets : public Spreadsheets {
 public:
  /// The module is looked for beside the program's own file, then in the folder the build put
  /// it in; the office in kOfficeProgramFolder.
  ModuleSpreadsheets();
  /// The module at one of `module_paths` (the first that loads), the office in `office_folder`.
  ModuleSpreadsheets(std::vector<std::string> module_paths, std::string office_folder);

  /// Null when the module cannot be loaded or the office cannot be started. A loaded module
  /// stays loaded: objects it made may outlive every caller that knows it.
  std::unique_ptr<SpreadsheetApplication> Start() override;

 private:
  std::vector<std::string> module_paths_;
  std::string office_folder_;
  StartSpreadsheetApplication start_ = nullptr;
};

}  // namespace runvex::platform::posix
