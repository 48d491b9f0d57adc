#include "decimal.h"

#include <charconv>
#include <cmath>

#include <fast_float/fast_float.h>

#include "field_text.h"

namespace kestravane::tool {
namespace {

// Plain decimals of up to seven digits (most prices: "181.18", "-0.5"),
// read exactly as from_chars reads them: m / 10^k with m and 10^k exact in
// single precision (m < 2^24, k <= 10), so one correctly rounded division
// gives the nearest float. Anything else goes to from_chars.
bool plain_decimal(std::string_view t, float& value, Decimal& written) {
  const char* p = t.data();
  const char* const end = p + t.size();
  const bool negative = *p == '-';
  p += negative;
  while (p < end && *p == '0') ++p;  // leading zeros count for nothing
  const bool leading_zeros = p != t.data() + negative;
  uint32_t m = 0;
  const char* const integer_begin = p;
  for (; p < end && static_cast<unsigned>(*p - '0') < 10; ++p) m = m * 10 + static_cast<uint32_t>(*p - '0');
  const char* const integer_end = p;
  const char* fraction_begin = p;
  if (p < end && *p == '.') {
    fraction_begin = ++p;
    for (; p < end && static_cast<unsigned>(*p - '0') < 10; ++p) m = m * 10 + static_cast<uint32_t>(*p - '0');
  }
  const char* const fraction_end = p;
  const long fraction = fraction_end - fraction_begin;
  // The digits counted include the fraction's leading zeros, which is safe:
  // they only make the count larger than it need be for the test.
  const long digits = (integer_end - integer_begin) + fraction;
  if (p != end || digits > 7 || fraction > 10 || (digits == 0 && !leading_zeros)) return false;
  value = decimal_value(m, fraction, negative);
  written = written_form(std::string_view(integer_begin, static_cast<size_t>(integer_end - integer_begin)),
                         std::string_view(fraction_begin, static_cast<size_t>(fraction)), negative);
  return true;
}

// std::from_chars for float, as the C++ library has it (libstdc++ builds its
// own on the same fast_float): a decimal or a NaN or infinity word, and
// result_out_of_range for a finite number that rounds to infinity or a
// nonzero one that rounds to zero. From fast_float itself, so that every
// build (WebAssembly's C++ library has no float from_chars) reads the same.
std::from_chars_result read_float(const char* first, const char* last, float& value) {
  float v;
  auto [end, ec] = fast_float::from_chars(first, last, v);
  if (ec != std::errc()) return {end, ec};
  const std::string_view text(first, static_cast<size_t>(end - first));
  const bool word = text.find_first_of("iInN") != std::string_view::npos;
  if (!word && std::isinf(v)) return {end, std::errc::result_out_of_range};
  if (v == 0.0f) {
    for (char c : text) {
      if (c == 'e' || c == 'E') break;
      if (c >= '1' && c <= '9') return {end, std::errc::result_out_of_range};
    }
  }
  value = v;
  return {end, ec};
}

}  // namespace

bool is_missing(std::string_view text) {
  text = trim(text);
  return text.empty() || same_text(text, "null") || same_text(text, "na") || same_text(text, "n/a") ||
         text == "-";
}

bool parse_value(std::string_view text, float& value, std::string& problem, Decimal* written) {
  std::string_view t = trim(text);
  Decimal decimal;
  if (!t.empty() && t[0] != '+' && plain_decimal(t, value, decimal)) {
    if (written) *written = decimal;
    return true;
  }
  if (written) *written = Decimal{};
  if (t.empty()) {
    problem = "an empty value";
    return false;
  }
  std::string_view digits = t;
  if (digits.front() == '+') digits.remove_prefix(1);
  const auto [end, ec] = read_float(digits.data(), digits.data() + digits.size(), value);
  if (ec == std::errc::result_out_of_range) {
    problem = shown(t) + ", outside the single-precision range";
    return false;
  }
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty() ||
      digits.front() == '+' || (digits.front() == '-' && &digits.front() != &t.front())) {
    problem = shown(t) + ", which is not a number";
    return false;
  }
  if (std::isnan(value) || std::isinf(value)) {
    problem = shown(t) + ": NaN and infinity are not accepted";
    return false;
  }
  return true;
}

}  // namespace kestravane::tool
