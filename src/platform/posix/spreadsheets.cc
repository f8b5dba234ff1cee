/*
 * Starts a spreadsheet application through a module loaded at run time. Start tries the candidate
 * paths in order until one yields the entry function, which is kept in start_ so that later calls
 * skip the loading. While none has been found, each call tries all the paths again.
 */
#include "platform/posix/spreadsheets.h"

#include <cstdio>
#include <utility>

#include "base/paths.h"
#include "base/text.h"
#include "platform/posix/files.h"

#ifndef RUNVEX_SPREADSHEET_MODULE_DIR
#define RUNVEX_SPREADSHEET_MODULE_DIR ""
#endif

namespace runvex::platform::posix {
namespace {

std::string FolderOf(const std::string& path) {
  return base::FolderToOpen(path);
}

std::vector<std::string> DefaultModulePaths() {
  std::vector<std::string> paths;
  const std::string program = base::Utf16ToUtf8(ProgramPath());
  if (!program.empty()) paths.push_back(FolderOf(program) + "/" + kSpreadsheetModuleName);
  const std::string built = RUNVEX_SPREADSHEET_MODULE_DIR;
  if (!built.empty()) paths.push_back(built + "/" + kSpreadsheetModuleName);
  return paths;
}

}  // namespace

ModuleSpreadsheets::ModuleSpreadsheets() : ModuleSpreadsheets(DefaultModulePaths(), kOfficeProgramFolder) {}

ModuleSpreadsheets::ModuleSpreadsheets(std::vector<std::string> module_paths, std::string office_folder)
    : module_paths_(std::move(module_paths)), office_folder_(std::move(office_folder)) {}

std::unique_ptr<SpreadsheetApplication> ModuleSpreadsheets::Start() {
  for (size_t i = 0; !start_ && i < module_paths_.size(); ++i) {
    const std::string& path = module_paths_[i];
    std::string refusal;
    void* module = LoadTrustedLibrary(path, FolderOf(path), &refusal);
    if (!module) {
      // A module others could have swapped is not run; one that is missing is no news.
      if (!refusal.empty()) std::fprintf(stderr, "runvex: %s not loaded: %s\n", path.c_str(), refusal.c_str());
      continue;
    }
    // A module that has the entry stays loaded, because start_ points into its code; one without
    // it is freed and the next path gets its turn.
    start_ = reinterpret_cast<StartSpreadsheetApplication>(LibrarySymbol(module, kSpreadsheetModuleEntry));
    if (!start_) FreeLibrary(module);
  }
  if (!start_) return nullptr;
  // The result takes ownership of what the entry function returns; a null from it reaches the
  // caller as null.
  return std::unique_ptr<SpreadsheetApplication>(start_(office_folder_.c_str()));
}

}  // namespace runvex::platform::posix
