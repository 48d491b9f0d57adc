// Reading a value's text as single precision, and how it was written.
//
// A value is a decimal number in single precision's range, read as
// std::from_chars reads it (to the nearest float, ties to even), with
// surrounding spaces and tabs and a leading '+' allowed. NaN and infinity
// words are refused, and so is a finite number whose nearest float is
// infinite or a nonzero one whose nearest float is zero.
//
// Method: a plain decimal of at most seven digits (most prices: "181.18",
// "-0.5") is m / 10^k with m < 2^24 and k <= 10, both exact in single
// precision, so one correctly rounded division gives the nearest float;
// everything else goes to fast_float, the same code libstdc++'s from_chars
// is built on, so that every build (WebAssembly's C++ library has no float
// from_chars) reads every text to the same bits.
//
// A plain decimal's written form (its digits as views of the text) lets a
// table write the value back without formatting it (see shortest.h).
#ifndef KESTRAVANE_TEXT_DECIMAL_H
#define KESTRAVANE_TEXT_DECIMAL_H

#include <cstdint>
#include <string>
#include <string_view>

namespace kestravane::tool {

// A value as written, when it is a plain decimal of at most seven digits:
// its integer digits without leading zeros and its fraction's digits without
// trailing zeros (views of the row's text), and its sign. `plain` is false
// for any other text.
struct Decimal {
  std::string_view integer, fraction;
  bool negative = false;
  bool plain = false;
};

// Parses one value as single precision. On failure returns false and says
// what is wrong with the text.
bool parse_value(std::string_view text, float& value, std::string& problem, Decimal* written = nullptr);

// Whether a value's text stands for a missing value: empty, or null, NA, N/A
// or - in any case.
bool is_missing(std::string_view text);

// m / 10^k, correctly rounded, with m < 2^24 and k <= 10: both exact in
// single precision, so one division rounds the decimal's exact value.
inline float decimal_value(uint32_t m, long k, bool negative) {
  static constexpr float powers_of_ten[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                            1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  const float v = static_cast<float>(m) / powers_of_ten[k];
  return negative ? -v : v;
}

// How a plain decimal was written: its integer digits (without leading
// zeros) and its fraction's digits without trailing zeros.
inline Decimal written_form(std::string_view integer, std::string_view fraction, bool negative) {
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  return {integer, fraction, negative, true};
}

}  // namespace kestravane::tool

#endif
