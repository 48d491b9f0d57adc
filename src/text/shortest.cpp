#include "shortest.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

#include "shortest_digits.h"

namespace kestravane::tool {

namespace {

constexpr uint32_t powers_of_ten[] = {1,      10,      100,      1000,      10000,
                                      100000, 1000000, 10000000, 100000000, 1000000000};

// The digits of s < 10^9 written with nine digits: the first (as a
// character) and the other eight as the bytes of one word, first in the
// lowest byte. The eight are formed side by side: they split into halves of
// four digits, each half into pairs (x / 100 as x 10486 / 2^20, exact for
// x < 10^4), each pair into digits (x / 10 as x 103 / 2^10, exact for
// x < 100); no lane's product reaches the next lane.
struct NineDigits {
  char first;
  uint64_t rest;
};

NineDigits nine_digits(uint32_t s) {
  const uint32_t top = s / 100000000, low = s % 100000000;
  const uint64_t halves = (low / 10000) | (uint64_t{low % 10000} << 32);
  const uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007Full;
  const uint64_t pairs = hundreds | ((halves - hundreds * 100) << 16);
  const uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000Full;
  const uint64_t digits = tens | ((pairs - tens * 10) << 8);
  return {static_cast<char>('0' + top), digits | 0x3030303030303030ull};
}

void put8(char* p, uint64_t bytes) { std::memcpy(p, &bytes, 8); }

}  // namespace

char* put_special(char* p, float value) {
  // (Some C++ libraries have no float to_chars.)
  const char* text = std::isnan(value) ? (std::signbit(value) ? "-nan" : "nan")
                     : std::isinf(value) ? (value < 0 ? "-inf" : "inf")
                                         : (std::signbit(value) ? "-0" : "0");
  for (; *text; ++text) *p++ = *text;
  return p;
}

char* put_digits(char* p, float value, char first, uint64_t rest, int k, int point) {
  const int e = point - k;  // the last digit's power of ten
  const int fixed_length = e >= 0 ? k + e : point > 0 ? k + 1 : 2 - e;
  const int scientific_length = k + (k > 1) + 4;
  // The text ends after the k-th digit, and the stores below write whole
  // words past it (the caller's room allows the bytes past the end), later
  // ones over earlier ones' tails.
  if (fixed_length <= scientific_length) {
    if (e > 0) {
      // Where fixed notation pads with zeros, to_chars writes the float's
      // exact value instead (as long, and nearer): it is an integer here, as
      // any float is from 2^24 up and a float below that whose shortest
      // form is a multiple of ten is that multiple.
      return std::to_chars(p, p + 16, static_cast<uint64_t>(std::fabs(value))).ptr;
    }
    // Below one: "0.", -point zeros (at most three, or the form would be
    // longer than scientific) and the digits. From one up: the digits with
    // a point after the first `point` of them, or none when point = k. The
    // same stores lay out both, so that which one a value takes, as random
    // as the values, costs no branch.
    const bool below_one = point <= 0;
    const int lead = below_one ? 2 - point : 0;
    std::memcpy(p, "0.000000", 8);
    p[lead] = first;
    put8(p + lead + 1, rest);
    p[below_one ? 1 : point] = '.';
    put8(below_one ? p + lead + 1 : p + point + 1, below_one ? rest : rest >> (8 * ((point - 1) & 7)));
    return p + lead + k + (!below_one && point < k);
  }
  // d.ddde+XX, or de+XX for one digit.
  p[0] = first;
  p[1] = '.';
  put8(p + 2, rest);
  p += k + (k > 1);
  const int exponent = point - 1;
  const int magnitude = exponent < 0 ? -exponent : exponent;
  p[0] = 'e';
  p[1] = exponent < 0 ? '-' : '+';
  p[2] = static_cast<char>('0' + magnitude / 10);
  p[3] = static_cast<char>('0' + magnitude % 10);
  return p + 4;
}

char* put_shortest(char* p, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  if (special(bits & 0x7FFFFFFFu)) return put_special(p, value);
  *p = '-';
  p += bits >> 31;
  // value = s 10^e, s without trailing zeros and of k <= 9 digits (the
  // bit length's estimate of log10, corrected by one comparison).
  const auto decimal = fmt::detail::dragonbox::to_decimal(std::fabs(value));
  const uint32_t s = decimal.significand;
  const int e = decimal.exponent;
  const int estimate = ((32 - __builtin_clz(s)) * 1233) >> 12;
  const int k = estimate + (s >= powers_of_ten[estimate]);
  // The digits, padded with zeros to nine.
  const NineDigits d = nine_digits(s * powers_of_ten[9 - k]);
  return put_digits(p, value, d.first, d.rest, k, k + e);
}

char* put_shortest_list(char* p, const float* values, size_t count) {
#if defined(__x86_64__) || defined(__i386__)
  if (count > 1 && avx2::usable()) return avx2::put_shortest_list(p, values, count);
#endif
  for (size_t i = 0; i < count; ++i) {
    if (i) *p++ = ',';
    p = put_shortest(p, values[i]);
  }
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
