// Loading the Kestravane libraries at run time, by name, as an indicator host
// does: dlopen and dlsym here, LoadLibrary and GetProcAddress on Windows.
// The module (HighPass, Kestravane) is the filter's definition; the series
// library beside it gives the same results one bar at a time, which lets the
// tool stream a file of any size.
#ifndef KESTRAVANE_TOOL_MODULE_H
#define KESTRAVANE_TOOL_MODULE_H

#include <cstdint>
#include <string>

#include "kestravane_series.h"

namespace kestravane::tool {

using HighPassFunction = void (*)(const float*, int32_t, int32_t, float*);
using KestravaneFunction = void (*)(const float*, int32_t, int32_t, int32_t, float*);

struct Module {
  std::string path, series_path;
  HighPassFunction high_pass = nullptr;
  KestravaneFunction oscillator = nullptr;
  void (*high_pass_start)(kestravane_high_pass_stream*, int32_t) = nullptr;
  float (*high_pass_next)(kestravane_high_pass_stream*, float) = nullptr;
  void (*oscillator_start)(kestravane_oscillator_stream*, int32_t, int32_t) = nullptr;
  float (*oscillator_next)(kestravane_oscillator_stream*, float) = nullptr;
  int32_t (*oscillator_head)(const kestravane_oscillator_stream*, float*) = nullptr;
};

// Loads `path` (a name without a folder is looked for in the current folder
// first, then by the system's loader), or when it is empty the first of: the
// module beside this program, the one in the install tree's library
// directory, and the one the system's loader finds by name; then the series
// library from the same place. Returns false with a message that names every
// place tried and why each failed.
bool load_module(const std::string& path, Module& module, std::string& error);

}  // namespace kestravane::tool

#endif
