// cos(x), correctly rounded on the coefficients' domain (see cos.h).
//
// cos is even, so a = |x| is used throughout.
//
// Tiny: for a < 2^-27, 1 - a^2/2 < cos a <= 1 with a^2/2 < 2^-55, less than
// half an ulp below 1 (2^-54): the result is 1.
//
// Fast path, 2^-27 <= a < pi/4 (every period with |p| >= 6):
//   cos a = 1 - s/2 + s^2 (1/4! - s/6! + ... + s^8/20!),  s = a^2,
// with a^2 = s + sl exact (Dekker), 1 - s/2 = h + hl exact (Fast2Sum, s/2 <
// 0.31) and the tail t = s^2 (...) in double. Errors, absolute:
//   truncation (s^11 / 22!, largest at a = pi/4)          < 2^-77.6
//   tail in double: coefficient roundings, the Horner steps, s^2 without sl
//   and the product, together below 6.2 * 2^-53 |t|; forming hl - sl/2 + t
//   adds 2 * 2^-53 |t| + 2^-106: in all below 2^-50 |t| + 2^-105
// and the rounding test uses 2^-49 |t| + 2^-76. It fails for a few percent of
// the shortest periods (|t| near 2^-6) and almost never for long ones.
//
// Accurate path, and every a >= pi/4 (the ten periods |p| <= 5), all in
// double-double (u = 2^-53):
//   k = nearest integer to 2a/pi (0 .. 3 on the domain), r = a - k pi/2 with
//   pi/2 = c1 + c2 + c3 to 155 bits, k c1 exact and a - k c1 exact (Sterbenz:
//   a / (k c1) lies in [1/2, 2] for k >= 1): |r| <= pi/4 (1 + 2^-50),
//   relative error of r below 6u^2 + 2^-150 / |r| (|r| > 0.09 for k > 0 on
//   the domain: no theta lies near a multiple of pi/2 other than 0);
//   cos r = sum (-1)^n r^2n/(2n)!, n <= 14 (truncation < 2^-118);
//   sin r = r sum (-1)^n r^2n/(2n+1)!, n <= 14 (truncation < 2^-112 |r|);
//   Horner in double-double: 15 steps of 10u^2, each earlier error damped by
//   at most 0.44, plus r^2 to 7u^2: below 18u^2 for cos r; sin r adds the
//   final product, 7u^2; with the reduction, below 31u^2 < 2^-101 in all;
//   cos a = cos r, -sin r, -cos r, sin r for k = 0, 1, 2, 3. The rounding
//   test uses 2^-99.
// cos of a nonzero rational is transcendental, so no exact tie can occur.
#include "cos.h"

#include "double_double.h"
#include "tables.h"

namespace kestravane {
namespace {

constexpr double round_shifter = 0x1.8p52;
constexpr double quarter_pi = 0x1.921fb54442d18p-1;  // below pi/4

DoubleDouble negate(DoubleDouble v) { return {-v.hi, -v.lo}; }

// sum over n = 0 .. 14 of (-1)^n s^n / (2n + first)!, by Horner in s.
DoubleDouble alternating_series(DoubleDouble s, int first) {
  DoubleDouble p = tables::inverse_factorial[28 + first];
  for (int n = 13; n >= 0; --n)
    p = add(tables::inverse_factorial[2 * n + first], negate(multiply(s, p)));
  return p;
}

}  // namespace

double accurate_cos(double x, bool* proven) {
  const double a = x < 0.0 ? -x : x;
  const double kd = (a * tables::two_over_pi + round_shifter) - round_shifter;
  const int k = static_cast<int>(kd);
  const DoubleDouble k_c2 = two_product(kd, tables::pi_over_2[1]);
  DoubleDouble r = add({a - kd * tables::pi_over_2[0], 0.0}, negate(k_c2));
  r = add(r, {-(kd * tables::pi_over_2[2]), 0.0});

  const DoubleDouble s = multiply(r, r);
  DoubleDouble v = (k & 1) == 0 ? alternating_series(s, 0)
                                : multiply(alternating_series(s, 1), r);
  if (((k + 1) & 2) != 0) v = negate(v);  // k = 1, 2: -sin r, -cos r
  const double magnitude = v.hi < 0.0 ? -v.hi : v.hi;
  return round_if_proven(v, magnitude * 0x1p-99, proven);
}

double correctly_rounded_cos(double x) {
  const double a = x < 0.0 ? -x : x;
  if (!(a < 4.5)) return x - x;  // +-inf and NaN give NaN
  if (a < 0x1p-27) return 1.0;

  bool proven;
  if (a >= quarter_pi) return accurate_cos(x, &proven);

  const DoubleDouble s = two_product(a, a);
  const double z = s.hi;
  double q = tables::inverse_factorial[20].hi;
  for (int n = 9; n >= 2; --n) q = tables::inverse_factorial[2 * n].hi - z * q;
  const double tail = (z * z) * q;

  const DoubleDouble h = fast_two_sum(1.0, -0.5 * z);
  const double lo = h.lo + (tail - 0.5 * s.lo);
  const double rounded = round_if_proven({h.hi, lo}, tail * 0x1p-49 + 0x1p-76, &proven);
  if (!proven) return accurate_cos(x, &proven);
  return rounded;
}

}  // namespace kestravane
