// The settings of a run as typed: one setting, or a sweep, a list of them
// separated by commas ("--period 10,20,40"), each a result column.
//
//   highpass     every period of --period
//   oscillator   --short-period and --ratio taken pairwise; a single value
//                beside a list is used with each item of it; with --grid,
//                every short period with every ratio (short periods outer)
//
// Each setting is checked as a single one is (settings.h), by the tool's
// names for the settings; a setting given twice is an error, as its two
// columns would be one.
#ifndef KESTRAVANE_CLI_SWEEP_H
#define KESTRAVANE_CLI_SWEEP_H

#include <string>
#include <vector>

#include "settings.h"

namespace kestravane::tool {

// The message for settings that are not valid, or "" and the settings.
std::string read_sweep(FilterKind kind, const std::string& period, const std::string& short_period,
                       const std::string& ratio, bool grid, std::vector<Settings>& settings);

}  // namespace kestravane::tool

#endif
