// The library of one session: the built-in module record, the host table every module receives,
// the plug-in files of the desktop, the SQLite library and the spreadsheet application.
#include "functions/library.h"

#include "base/installation.h"
#include "functions/host.h"

namespace runvex::functions {
namespace {
Library* g_current = nullptr;
}  // namespace

Library::Library(platform::Desktop* desktop)
    : builtin_(std::make_unique<BuiltinModule>()),
      plugins_(desktop ? std::make_unique<DesktopPluginLibraries>(*desktop) : nullptr) {}

// The SQLite library stays loaded: a connection can outlive the session (a plug-in may hold its
// value), and it calls into the library when it closes. The spreadsheet application ends with
// the session, whatever workbook values are still held.
Library::~Library() { workbooks_->application.reset(); }

expr::ModuleSources Library::sources() { return {builtin_->record(), &Host(), plugins_.get()}; }

Library& Library::Current() { return base::InstalledOrStop(g_current, "function library"); }

Library* Library::SetCurrent(Library* library) { return std::exchange(g_current, library); }

FunctionModule* BuiltinModuleRecord() { return Library::Current().builtin_record(); }

}  // namespace runvex::functions
