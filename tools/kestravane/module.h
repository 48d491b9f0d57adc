// Loading the Kestravane module at run time, by name, as an indicator host
// does: dlopen and dlsym here, LoadLibrary and GetProcAddress on Windows.
#ifndef KESTRAVANE_TOOL_MODULE_H
#define KESTRAVANE_TOOL_MODULE_H

#include <cstdint>
#include <string>

namespace kestravane::tool {

using HighPassFunction = void (*)(const float*, int32_t, int32_t, float*);
using KestravaneFunction = void (*)(const float*, int32_t, int32_t, int32_t, float*);

struct Module {
  std::string path;
  HighPassFunction high_pass = nullptr;
  KestravaneFunction oscillator = nullptr;
};

// Loads `path`, or when it is empty the first of: the module beside this
// program, the one in the install tree's library directory, and the one the
// system's loader finds by name. Returns false with a message that names
// every place tried and why each failed.
bool load_module(const std::string& path, Module& module, std::string& error);

}  // namespace kestravane::tool

#endif
