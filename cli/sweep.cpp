/*
 * Turns comma-separated setting texts into a list of checked Settings. The texts are split into
 * views, each item or combination goes through the settings readers, and the finished list is
 * searched for repeats. The first failure returns its message, leaving the settings accepted so
 * far in the list, so callers must test the message first.
 */
#include "sweep.h"

#include <algorithm>
#include <string_view>

namespace kestravane::tool {
namespace {

// The views point into the caller's text, which must outlive them. There is always at least one
// item: an empty text gives one empty item, and "10," gives "10" and "".
std::vector<std::string_view> items(std::string_view list) {
  std::vector<std::string_view> out;
  for (size_t at = 0;;) {
    const size_t comma = list.find(',', at);
    // For the last item `comma` is npos, and substr cuts the oversized length to what remains.
    out.push_back(list.substr(at, comma - at));
    if (comma == std::string_view::npos) return out;
    at = comma + 1;
  }
}

bool same(const Settings& a, const Settings& b) {
  return a.kind == b.kind && a.period == b.period && a.short_period == b.short_period && a.ratio == b.ratio;
}

std::string named(const Settings& s) {
  return s.kind == FilterKind::oscillator
             ? "--short-period " + std::to_string(s.short_period) + " with --ratio " + std::to_string(s.ratio)
             : "--period " + std::to_string(s.period);
}

}  // namespace

std::string read_sweep(FilterKind kind, const std::string& period, const std::string& short_period,
                       const std::string& ratio, bool grid, std::vector<Settings>& settings) {
  settings.clear();
  std::string message;
  Settings s;
  if (kind == FilterKind::high_pass) {
    for (std::string_view p : items(period)) {
      if (!(message = read_high_pass_settings(p, "--period", s)).empty()) return message;
      settings.push_back(s);
    }
  } else {
    const std::vector<std::string_view> shorts = items(short_period), ratios = items(ratio);
    if (grid) {
      for (std::string_view sp : shorts)
        for (std::string_view r : ratios) {
          if (!(message = read_oscillator_settings(sp, r, "--short-period", "--ratio", s)).empty()) return message;
          settings.push_back(s);
        }
    } else {
      if (shorts.size() > 1 && ratios.size() > 1 && shorts.size() != ratios.size())
        return "--short-period and --ratio are lists of different lengths (" + std::to_string(shorts.size()) +
               " and " + std::to_string(ratios.size()) +
               "); they are taken pairwise: give lists of one length, or --grid for every pair";
      // Neither list is empty, so n is at least 1. Shorts "5,10" with ratio "2" give n = 2 and the
      // pairs (5, 2) and (10, 2).
      const size_t n = std::max(shorts.size(), ratios.size());
      for (size_t i = 0; i < n; ++i) {
        if (!(message = read_oscillator_settings(shorts[shorts.size() > 1 ? i : 0], ratios[ratios.size() > 1 ? i : 0],
                                                 "--short-period", "--ratio", s))
                 .empty())
          return message;
        settings.push_back(s);
      }
    }
  }
  // Compares parsed values, not texts, each with those before it.
  for (size_t i = 0; i < settings.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (same(settings[i], settings[j])) return named(settings[i]) + " is given twice";
  return "";
}

}  // namespace kestravane::tool
