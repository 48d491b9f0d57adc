// The filters the text library runs, as function pointers: the tool fills
// them from the libraries it loads at run time, the page's module from the
// module and series code linked into it.
// The module (HighPass, Kestravane) is the filter's definition; the series
// library beside it gives the same results one bar at a time, which lets the
// tool stream a file of any size.
#ifndef KESTRAVANE_TEXT_MODULE_H
#define KESTRAVANE_TEXT_MODULE_H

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
  void (*high_pass_extend)(kestravane_high_pass_stream*, const float*, int32_t, float*) = nullptr;
  void (*oscillator_extend)(kestravane_oscillator_stream*, const float*, int32_t, float*) = nullptr;
};

}  // namespace kestravane::tool

#endif
