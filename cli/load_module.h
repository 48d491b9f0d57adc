// Loading the Kestravane libraries at run time, by name, as an indicator host
// does: dlopen and dlsym here, LoadLibrary and GetProcAddress on Windows.
#ifndef KESTRAVANE_CLI_LOAD_MODULE_H
#define KESTRAVANE_CLI_LOAD_MODULE_H

#include <string>

#include "module.h"

namespace kestravane::tool {

// Loads `path` (a name without a folder is looked for in the current folder
// first, then by the system's loader), or when it is empty the first of: the
// module beside this program, the one in the install tree's library
// directory, and the one the system's loader finds by name; then the series
// library from the same place. Returns false with a message that names every
// place tried and why each failed.
bool load_module(const std::string& path, Module& module, std::string& error);

}  // namespace kestravane::tool

#endif
