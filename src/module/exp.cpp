// exp(x), correctly rounded on the coefficients' domain (see exp.h).
//
// Reduction: k = nearest integer to 64 x / ln 2, |k| <= 411 on the domain,
//   x = k ln2/64 + r,  |r| <= ln2/128 (1 + 2^-40) < 0.005416,
//   exp(x) = 2^m * 2^(j/64) * exp(r),  k = 64 m + j, 0 <= j < 64,
// with 2^(j/64) from a double-double table. ln2/64 = c1 + c2 + c3, c1 with 43
// significant bits, so k c1 is exact (a multiple of 2^-49). x - k c1 is exact
// too: for k != 0, |x| >= 2^-8 makes x a multiple of 2^-60, so the difference
// is a multiple of 2^-60 below 2^-7 in magnitude, which fits in 53 bits.
// 2^m (|m| <= 7) is an exact power of two: the scaling is exact.
//
// Fast path, with T = 2^(j/64) in [1, 2) and errors absolute (the result's
// scale before 2^m is in [0.99, 2)):
//   exp(r) - 1 = r + rl (1 + r) + r^2 (1/2 + r/6 + ... + r^5/7!)
//   truncation (degree 8 and up)       r^8/8! (1.01) < 2^-75.4, times T < 2^-74.4
//   polynomial in double (|r^2 ..| < 2^-16, 4 roundings of 2^-53)   < 2^-66
//   forming e_lo and T e_lo (2 roundings of values below 2^-15)     < 2^-67
//   summing the low part (3 roundings of values below 2^-14.9)      < 2^-66.3
//   k c2 rounded (|k c2| < 2^-41)                                    < 2^-94
//   together below 2^-64.6; the rounding test uses 2^-63.
// The test fails for about one argument in 500; those take the accurate
// path.
//
// Accurate path, all in double-double (relative errors, u = 2^-53):
//   r to within 6u^2 |r| + 2^-150 (two double-double additions and ln 2/64 to
//   155 bits); exp(r) by Horner to degree 11 (truncation r^12/12! < 2^-119):
//   11 steps of 10u^2 each, each earlier error damped by |r| < 2^-7.5, so
//   10.1u^2; the table to u^2 and the product to 7u^2: below 19u^2 < 2^-101.7
//   in all; the rounding test uses 2^-100.
// exp of a nonzero rational is transcendental, so no exact tie can occur.
#include "exp.h"

#include <stdint.h>

#include "double_double.h"
#include "tables.h"

namespace kestravane {
namespace {

// Adding and subtracting 1.5 * 2^52 rounds a double of magnitude below 2^51
// to an integer (to nearest in the default mode) without a library call.
constexpr double round_shifter = 0x1.8p52;

// The compilers' own bit cast (std::bit_cast is built on it), which also
// serves C++ libraries that lack std::bit_cast, as WebAssembly's may.
double power_of_two(int m) {
  return __builtin_bit_cast(double, static_cast<uint64_t>(1023 + m) << 52);
}

struct Reduced {
  int k;
  double kd;
  double r1;  // x - k c1, exact
};

Reduced reduce(double x) {
  const double kd = (x * tables::sixty_four_over_ln2 + round_shifter) - round_shifter;
  return {static_cast<int>(kd), kd, x - kd * tables::ln2_over_64[0]};
}

}  // namespace

double accurate_exp(double x, bool* proven) {
  const Reduced z = reduce(x);
  const DoubleDouble k_c2 = two_product(z.kd, tables::ln2_over_64[1]);
  DoubleDouble r = add({z.r1, 0.0}, {-k_c2.hi, -k_c2.lo});
  r = add(r, {-(z.kd * tables::ln2_over_64[2]), 0.0});

  DoubleDouble p = tables::inverse_factorial[11];
  for (int n = 10; n >= 0; --n) p = add(multiply(p, r), tables::inverse_factorial[n]);

  const int j = z.k & 63;
  const DoubleDouble v = multiply(tables::exp2_j_over_64[j], p);
  const double rounded = round_if_proven(v, v.hi * 0x1p-100, proven);
  return rounded * power_of_two((z.k - j) / 64);
}

double correctly_rounded_exp(double x) {
  if (!(x >= -8.0 && x <= 8.0)) return x < 0.0 ? 0.0 : x + x;  // -inf, +inf, NaN

  const Reduced z = reduce(x);
  const DoubleDouble rr = two_sum(z.r1, -(z.kd * tables::ln2_over_64[1]));
  const double r = rr.hi;
  const double rl = rr.lo - z.kd * tables::ln2_over_64[2];

  constexpr double c2 = tables::inverse_factorial[2].hi, c3 = tables::inverse_factorial[3].hi,
                   c4 = tables::inverse_factorial[4].hi, c5 = tables::inverse_factorial[5].hi,
                   c6 = tables::inverse_factorial[6].hi, c7 = tables::inverse_factorial[7].hi;
  const double poly = (r * r) * (c2 + r * (c3 + r * (c4 + r * (c5 + r * (c6 + r * c7)))));
  const double e_lo = rl * (1.0 + r) + poly;

  const int j = z.k & 63;
  const DoubleDouble t = tables::exp2_j_over_64[j];
  const DoubleDouble p = two_product(t.hi, r);
  const DoubleDouble s = fast_two_sum(t.hi, p.hi);
  // The small terms first, the largest (below 2^-14.9) last.
  const double lo = t.hi * e_lo + ((s.lo + t.lo) + (p.lo + t.lo * (r + e_lo)));

  bool proven;
  const double rounded = round_if_proven({s.hi, lo}, 0x1p-63, &proven);
  if (!proven) return accurate_exp(x, &proven);
  return rounded * power_of_two((z.k - j) / 64);
}

}  // namespace kestravane
