// The filters' settings as a person types them, and what is wrong with them.
//
// Every setting is a whole number from 1 to 2^31 - 1, written in decimal
// digits with an optional '-' (so that "-3" is named as the wrong number it
// is, not as text). The oscillator's long period, short period x ratio, is
// a HighPass period too, so it must fit in the same range. The short period
// is checked before the ratio, and both before their product.
//
// The messages name each setting as the surface that asks for it does
// (--short-period in the tool, "short period" in the page): they are the
// ones tests/data/settings_cases.tsv lists, with its placeholders filled by
// those names.
#ifndef KESTRAVANE_TEXT_SETTINGS_H
#define KESTRAVANE_TEXT_SETTINGS_H

#include <cstdint>
#include <string>
#include <string_view>

namespace kestravane::tool {

enum class FilterKind { high_pass, oscillator };

struct Settings {
  FilterKind kind = FilterKind::high_pass;
  int32_t period = 0;                   // the high-pass filter's
  int32_t short_period = 0, ratio = 0;  // the oscillator's
};

// The oscillator's long period; for the high-pass filter, its period.
inline int64_t longest_period(const Settings& s) {
  return s.kind == FilterKind::oscillator ? int64_t{s.short_period} * s.ratio : s.period;
}

// Each returns the message for settings that are not valid, or "" and fills
// `settings`. `*_name` are the surface's names of the settings.
std::string read_high_pass_settings(std::string_view period, std::string_view period_name, Settings& settings);
std::string read_oscillator_settings(std::string_view short_period, std::string_view ratio,
                                     std::string_view short_period_name, std::string_view ratio_name,
                                     Settings& settings);

}  // namespace kestravane::tool

#endif
