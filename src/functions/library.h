// The built-in function library of one player session.
#pragma once

#include <memory>

#include "expr/functions.h"
#include "functions/database_functions.h"
#include "functions/module.h"
#include "functions/workbook_functions.h"
#include "platform/desktop.h"

namespace runvex::functions {

/// What the library keeps for the session: the built-in module, the plug-in files of the
/// desktop's program folder (none without a desktop), the SQLite library once a connection
/// needed it, and the spreadsheet application once a workbook needed it (ended with the
/// library). The session's function registry is made over its sources and must not outlive
/// it. When the library ends, the plug-ins loaded through it are unloaded: every value a
/// plug-in could have made must be gone by then.
class Library {
 public:
  explicit Library(platform::Desktop* desktop);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  /// The built-in module, the host table every module receives, and the plug-in files.
  expr::ModuleSources sources();
  FunctionModule* builtin_record() { return builtin_->record(); }
  BuiltinModule& builtin() { return *builtin_; }
  database::SqliteLibrary& sqlite() { return sqlite_; }
  const std::shared_ptr<workbook::Instance>& workbooks() { return workbooks_; }

  /// The installed library (the player session's).
  static Library& Current();
  /// Installs a library and gives back the previous one.
  static Library* SetCurrent(Library* library);

 private:
  std::unique_ptr<BuiltinModule> builtin_;
  std::unique_ptr<DesktopPluginLibraries> plugins_;
  database::SqliteLibrary sqlite_;
  std::shared_ptr<workbook::Instance> workbooks_ = std::make_shared<workbook::Instance>();
};

}  // namespace runvex::functions
