// Plug-in files through the desktop: the shared objects "PLUGIN/*.plx" in the program's folder.
#include "functions/module.h"

namespace runvex::functions {

std::vector<std::u16string> DesktopPluginLibraries::ListPluginFiles() {
  std::u16string program = desktop_.ProgramPath();
  // The program folder is the path before its last '/'; without the program's own path there
  // is no folder to look in.
  size_t slash = program.rfind(u'/');
  if (slash == std::u16string::npos) return {};
  std::u16string folder = program.substr(0, slash) + u"/PLUGIN";
  std::vector<std::u16string> paths;
  for (const std::u16string& name : desktop_.ListFiles(folder, u"*.plx")) paths.push_back(folder + u"/" + name);
  return paths;
}

void* DesktopPluginLibraries::Load(const std::u16string& path) { return desktop_.LoadLibrary(path); }

void* DesktopPluginLibraries::FindExport(void* library, const char* name) {
  return desktop_.LibrarySymbol(library, name);
}

void DesktopPluginLibraries::Unload(void* library) { desktop_.FreeLibrary(library); }

}  // namespace runvex::functions
