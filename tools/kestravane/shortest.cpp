#include "shortest.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

namespace kestravane::tool {

char* put_shortest(char* p, float value) {
  if (!std::isfinite(value) || value == 0.0f) {
    // As to_chars writes them (some C++ libraries have no float to_chars).
    const char* text = std::isnan(value) ? (std::signbit(value) ? "-nan" : "nan")
                       : std::isinf(value) ? (value < 0 ? "-inf" : "inf")
                                           : (std::signbit(value) ? "-0" : "0");
    for (; *text; ++text) *p++ = *text;
    return p;
  }
  if (std::signbit(value)) *p++ = '-';
  // value = s 10^e, s without trailing zeros and of at most 9 digits.
  const auto decimal = fmt::detail::dragonbox::to_decimal(std::fabs(value));
  const uint32_t s = decimal.significand;
  const int e = decimal.exponent;
  const int k = 1 + (s >= 10) + (s >= 100) + (s >= 1000) + (s >= 10000) + (s >= 100000) + (s >= 1000000) +
                (s >= 10000000) + (s >= 100000000);
  // The digits, most significant first, two at a time; the array is long
  // enough to be copied in fixed blocks of 16 (the caller's room allows the
  // bytes written past the end).
  char digits[32] = {};
  uint32_t rest = s;
  int at = k;
  while (at >= 2) {
    const uint32_t pair = rest % 100;
    rest /= 100;
    digits[--at] = static_cast<char>('0' + pair % 10);
    digits[--at] = static_cast<char>('0' + pair / 10);
  }
  if (at == 1) digits[0] = static_cast<char>('0' + rest);
  const int point = k + e;  // digits before the decimal point
  const int fixed_length = e >= 0 ? k + e : point > 0 ? k + 1 : 2 - e;
  const int scientific_length = k + (k > 1) + 4;
  if (fixed_length <= scientific_length) {
    if (e > 0) {
      // Where fixed notation pads with zeros, to_chars writes the float's
      // exact value instead (as long, and nearer): it is an integer here, as
      // any float is from 2^24 up and a float below that whose shortest
      // form is a multiple of ten is that multiple.
      return std::to_chars(p, p + 16, static_cast<uint64_t>(std::fabs(value))).ptr;
    }
    if (point <= 0) {
      *p++ = '0';
      *p++ = '.';
      for (int i = point; i < 0; ++i) *p++ = '0';
      std::memcpy(p, digits, 16);
      return p + k;
    }
    std::memcpy(p, digits, 16);
    if (point == k) return p + k;
    p[point] = '.';
    std::memcpy(p + point + 1, digits + point, 16);
    return p + k + 1;
  }
  *p++ = digits[0];
  if (k > 1) {
    *p++ = '.';
    std::memcpy(p, digits + 1, 16);
    p += k - 1;
  }
  const int exponent = point - 1;
  *p++ = 'e';
  *p++ = exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  *p++ = static_cast<char>('0' + magnitude / 10);
  *p++ = static_cast<char>('0' + magnitude % 10);
  return p;
}

char* put_shortest(char* p, float value, const Decimal& written) {
  if (!written.plain) return put_shortest(p, value);
  const std::string_view integer = written.integer, fraction = written.fraction;
  size_t significant, fixed_length;
  if (!integer.empty()) {
    size_t zeros = 0;  // the integer's trailing zeros, when no fraction follows
    if (fraction.empty()) {
      if (integer.size() > 7) return put_shortest(p, value);  // past 2^24 an integer may not be a float
      while (zeros + 1 < integer.size() && integer[integer.size() - 1 - zeros] == '0') ++zeros;
    }
    significant = integer.size() + fraction.size() - zeros;
    fixed_length = integer.size() + (fraction.empty() ? 0 : 1 + fraction.size());
  } else if (!fraction.empty()) {
    size_t zeros = 0;
    while (fraction[zeros] == '0') ++zeros;
    significant = fraction.size() - zeros;
    fixed_length = 2 + fraction.size();
  } else {
    significant = fixed_length = 1;  // zero: "0" or "-0"
  }
  const size_t scientific_length = significant + (significant > 1) + 4;  // d.ddde+XX
  if (significant > 6 || fixed_length > scientific_length) return put_shortest(p, value);
  if (written.negative) *p++ = '-';
  if (integer.empty()) *p++ = '0';
  for (char c : integer) *p++ = c;
  if (!fraction.empty()) {
    *p++ = '.';
    for (char c : fraction) *p++ = c;
  }
  return p;
}

}  // namespace kestravane::tool
