/*
 * Turns the typed texts of a filter's settings into numbers, or into the message that says what is
 * wrong with them. Both readers pass their texts through whole_number and assign `settings` in one
 * piece after the last check, so refused input leaves the caller's settings as they were.
 */
#include "settings.h"

#include <charconv>

namespace kestravane::tool {
namespace {

constexpr int64_t largest = INT32_MAX;

// A setting's text as a whole number in [1, 2^31 - 1], or the message.
std::string whole_number(std::string_view text, std::string_view name, int64_t& value) {
  // from_chars stops at the first character it cannot use, so the end is compared too: "12x"
  // parses as 12 but is refused, as are an empty text and "+5".
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc() && end == text.data() + text.size() && value >= 1 && value <= largest) return "";
  std::string message(name);
  message += " must be a positive integer of at most 2147483647, not '";
  message += text;
  message += '\'';
  return message;
}

}  // namespace

std::string read_high_pass_settings(std::string_view period, std::string_view period_name, Settings& settings) {
  int64_t p = 0;
  std::string message = whole_number(period, period_name, p);
  if (!message.empty()) return message;
  settings = {FilterKind::high_pass, static_cast<int32_t>(p), 0, 0};
  return "";
}

std::string read_oscillator_settings(std::string_view short_period, std::string_view ratio,
                                     std::string_view short_period_name, std::string_view ratio_name,
                                     Settings& settings) {
  int64_t s = 0, r = 0;
  std::string message = whole_number(short_period, short_period_name, s);
  if (message.empty()) message = whole_number(ratio, ratio_name, r);
  if (!message.empty()) return message;
  // Both are below 2^31, so their product fits in 64 bits.
  if (s * r > largest)
    return "the long period " + std::to_string(s) + " x " + std::to_string(r) + " = " + std::to_string(s * r) +
           " is above 2147483647";
  // whole_number has bounded both, so the casts lose nothing.
  settings = {FilterKind::oscillator, 0, static_cast<int32_t>(s), static_cast<int32_t>(r)};
  return "";
}

}  // namespace kestravane::tool
