// Plug-in files through the desktop: the shared objects "PLUGIN/*.plx" in the program's folder.
#include "functions/module.h"

#include <algorithm>

#include "base/paths.h"

namespace runvex::functions {

std::vector<std::u16string> DesktopPluginLibraries::ListPluginFiles() {
  std::u16string program = desktop_.ProgramPath();
  // The program folder is the path before its last separator; without the program's own path
  // there is no folder to look in.
  if (base::LastPathSeparator(std::u16string_view(program)) == std::u16string_view::npos) return {};
  const std::u16string folder = base::JoinPath(base::FolderPart(program), u"PLUGIN");
  std::vector<std::u16string> paths;
  for (const std::u16string& name : desktop_.ListFiles(folder, u"*.plx")) paths.push_back(base::JoinPath(folder, name));
  return paths;
}

DesktopPluginLibraries::~DesktopPluginLibraries() {
  // Last loaded first, as a process that ends lets go of its libraries.
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    for (int n = loaded_[*it]; n > 0; --n) desktop_.FreeLibrary(*it);
  }
}

void* DesktopPluginLibraries::Load(const std::u16string& path) {
  void* library = desktop_.LoadLibrary(path);
  if (library && loaded_[library]++ == 0) order_.push_back(library);
  return library;
}

void* DesktopPluginLibraries::FindExport(void* library, const char* name) {
  return desktop_.LibrarySymbol(library, name);
}

void DesktopPluginLibraries::Unload(void* library) {
  auto it = loaded_.find(library);
  if (it != loaded_.end() && --it->second == 0) {
    loaded_.erase(it);
    order_.erase(std::find(order_.begin(), order_.end(), library));
  }
  desktop_.FreeLibrary(library);
}

}  // namespace runvex::functions
