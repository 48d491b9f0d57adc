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
// Fast path, pi/4 <= a < 4.5 (the ten periods |p| <= 5, for which k below is
// 1 or 3, so cos a = -sin r or sin r): with r = rh + rl from the reduction
// below and rh^2 = s + sl exactly,
//   sin r = rh - rh^3/3! + rh^5 (1/5! - s/7! + ... - s^7/19!) + rl cos rh,
// rh^3/3! in double-double (rh^3 = rh s exactly plus rh sl), the rest in
// double, rl cos rh to s^2/4!. Errors, absolute:
//   truncation (rh^21/21!)                                  < 2^-72.8
//   the rh^5 term in double (6.2 * 2^-53 relative) and the
//   low part's three additions: below 2^-49.8 |rh^5 term| + 2^-103
//   rh^3/3! (7u^2 of at most 0.081)                         < 2^-106
//   rl cos rh truncated (|rl| <= 2^-53 |rh|, s^3/6!)         < 2^-64.4 |rh|
// and the rounding test uses 2^-49 |rh^5 term| + 2^-63 |rh| + 2^-72. Even
// k, outside the domain, and every failed test go to the accurate path.
//
// Accurate path, all in double-double (u = 2^-53):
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

// a = k pi/2 + r: k the nearest integer to 2a/pi, r in double-double.
struct QuarterTurns {
  int k;
  DoubleDouble r;
};

QuarterTurns reduce(double a) {
  const double kd = (a * tables::two_over_pi + round_shifter) - round_shifter;
  const DoubleDouble k_c2 = two_product(kd, tables::pi_over_2[1]);
  DoubleDouble r = add({a - kd * tables::pi_over_2[0], 0.0}, negate(k_c2));
  r = add(r, {-(kd * tables::pi_over_2[2]), 0.0});
  return {static_cast<int>(kd), r};
}

// The fast sine of r = rh + rl, |rh| <= pi/4 (1 + 2^-50), as a double-double
// with the absolute error bound to use in the rounding test (see the file's
// comment).
DoubleDouble fast_sine(DoubleDouble r, double* bound) {
  const double rh = r.hi;
  const DoubleDouble s = two_product(rh, rh);
  const DoubleDouble cube = two_product(rh, s.hi);
  // rh^3 / 3! in double-double, rh^3 = cube.hi + cube.lo + rh sl.
  const DoubleDouble third = multiply({cube.hi, cube.lo + rh * s.lo}, tables::inverse_factorial[3]);
  // rh^5 (1/5! - s/7! + ... - s^7/19!) in double.
  double w = tables::inverse_factorial[19].hi;
  for (int m = 17; m >= 5; m -= 2) w = tables::inverse_factorial[m].hi - s.hi * w;
  const double higher = (cube.hi * s.hi) * w;
  // rl cos rh, to s^2/4!.
  const double low_part = r.lo * (1.0 - s.hi * (0.5 - s.hi * tables::inverse_factorial[4].hi));

  const DoubleDouble h = fast_two_sum(rh, -third.hi);
  const double lo = ((h.lo - third.lo) + low_part) + higher;
  const double abs_rh = rh < 0.0 ? -rh : rh;
  const double abs_higher = higher < 0.0 ? -higher : higher;
  *bound = abs_higher * 0x1p-49 + abs_rh * 0x1p-63 + 0x1p-72;
  return {h.hi, lo};
}

}  // namespace

double accurate_cos(double x, bool* proven) {
  const QuarterTurns q = reduce(x < 0.0 ? -x : x);
  const int k = q.k;
  const DoubleDouble r = q.r;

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
  if (a >= quarter_pi) {
    // On the domain k is 1 or 3 here: cos a = -sin r or sin r.
    const QuarterTurns q = reduce(a);
    if ((q.k & 1) == 0) return accurate_cos(x, &proven);
    double bound;
    DoubleDouble v = fast_sine(q.r, &bound);
    if (q.k == 1) v = negate(v);
    const double rounded = round_if_proven(v, bound, &proven);
    return proven ? rounded : accurate_cos(x, &proven);
  }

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
