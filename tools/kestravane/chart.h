// A standalone SVG chart of a run: the input series in the upper panel, the
// result with its zero line in the lower one, on a shared time axis.
#ifndef KESTRAVANE_TOOL_CHART_H
#define KESTRAVANE_TOOL_CHART_H

#include <string>

#include "reader.h"

namespace kestravane::tool {

// `title` heads the chart; `result_name` labels the lower panel.
std::string chart_svg(const Series& series, const float* result, const std::string& title,
                      const std::string& result_name);

}  // namespace kestravane::tool

#endif
