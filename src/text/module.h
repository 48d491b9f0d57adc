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

// Each pointer has the type of the header's own declaration, calling
// convention included: on 32-bit Windows a stdcall build's functions pop
// their own arguments, and a pointer without __stdcall would leave the
// caller's stack wrong after every call.
struct Module {
  std::string path, series_path;
  decltype(&HighPass) high_pass = nullptr;
  decltype(&Kestravane) oscillator = nullptr;
  decltype(&kestravane_high_pass_start) high_pass_start = nullptr;
  decltype(&kestravane_high_pass_next) high_pass_next = nullptr;
  decltype(&kestravane_oscillator_start) oscillator_start = nullptr;
  decltype(&kestravane_oscillator_next) oscillator_next = nullptr;
  decltype(&kestravane_oscillator_head) oscillator_head = nullptr;
  decltype(&kestravane_high_pass_extend) high_pass_extend = nullptr;
  decltype(&kestravane_oscillator_extend) oscillator_extend = nullptr;
};

}  // namespace kestravane::tool

#endif
