// Placeholder until the library lands; helper "funcs-a" replaces this file.
#include "functions/library.h"

namespace runvex::functions {

void InstallBuiltinLibrary() {}

}  // namespace runvex::functions
