// Error-free transformations and double-double arithmetic in plain binary64.
//
// Exactness assumes round to nearest and no overflow; the Veltkamp split also
// needs |a| below about 2^970. Both hold for every argument of the module's
// exp and cos. No fused multiply-add is used anywhere (the build forbids
// contraction), so the same operations give the same bits on every target
// with IEEE 754 binary64 and no excess precision.
//
// A double-double (hi, lo) stands for hi + lo with |lo| <= ulp(hi) / 2.
// Relative error bounds, u = 2^-53, from Joldes, Muller and Popescu,
// "Tight and rigorous error bounds for basic building blocks of double-word
// arithmetic", ACM TOMS 44(2), 2017:
//   add (AccurateDWPlusDW)                      3u^2 + 13u^3    < 2^-104.4
//   multiply by a double (DWTimesFP1)           1.5u^2 + 4u^3   < 2^-105.4
//   multiply (DWTimesDW1, no FMA)               7u^2            < 2^-103.1
#ifndef KESTRAVANE_DOUBLE_DOUBLE_H
#define KESTRAVANE_DOUBLE_DOUBLE_H

namespace kestravane {

struct DoubleDouble {
  double hi, lo;
};

// s + e = a + b exactly (Knuth's TwoSum; no condition on the magnitudes).
inline DoubleDouble two_sum(double a, double b) {
  const double s = a + b;
  const double b_virtual = s - a;
  const double a_virtual = s - b_virtual;
  return {s, (a - a_virtual) + (b - b_virtual)};
}

// s + e = a + b exactly, provided a == 0 or |a| >= |b| (Dekker's Fast2Sum).
inline DoubleDouble fast_two_sum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// Veltkamp's split: a = hi + lo with hi holding the upper 26 bits, lo the
// lower 26 (and a sign), both exact. 0x1p27 + 1 = 134217729.
inline DoubleDouble split(double a) {
  const double c = 0x1.0000002p+27 * a;
  const double hi = c - (c - a);
  return {hi, a - hi};
}

// p + e = a * b exactly (Dekker's product).
inline DoubleDouble two_product(double a, double b) {
  const double p = a * b;
  const DoubleDouble x = split(a), y = split(b);
  const double e = (((x.hi * y.hi - p) + x.hi * y.lo) + x.lo * y.hi) + x.lo * y.lo;
  return {p, e};
}

inline DoubleDouble add(DoubleDouble x, DoubleDouble y) {
  const DoubleDouble s = two_sum(x.hi, y.hi);
  const DoubleDouble t = two_sum(x.lo, y.lo);
  const DoubleDouble v = fast_two_sum(s.hi, s.lo + t.hi);
  return fast_two_sum(v.hi, t.lo + v.lo);
}

inline DoubleDouble multiply(DoubleDouble x, double y) {
  const DoubleDouble c = two_product(x.hi, y);
  const DoubleDouble t = fast_two_sum(c.hi, x.lo * y);
  return fast_two_sum(t.hi, t.lo + c.lo);
}

inline DoubleDouble multiply(DoubleDouble x, DoubleDouble y) {
  const DoubleDouble c = two_product(x.hi, y.hi);
  const double cross = x.hi * y.lo + x.lo * y.hi;
  return fast_two_sum(c.hi, c.lo + cross);
}

// The double nearest to hi + lo, if the interval [hi + lo - bound,
// hi + lo + bound] holds no rounding boundary; otherwise *proven is false.
// Each end is rounded once (hi + (lo +- bound)); when both ends round to the
// same double, every value in between does too, the true one included.
inline double round_if_proven(DoubleDouble v, double bound, bool* proven) {
  const double up = v.hi + (v.lo + bound);
  const double down = v.hi + (v.lo - bound);
  *proven = up == down;
  return v.hi + v.lo;
}

}  // namespace kestravane

#endif
