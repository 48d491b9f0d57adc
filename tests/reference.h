// A plain reference for both filters, written straight from their definitions
// and independently of the module's code: it reads the previous outputs back
// from the output array and keeps every intermediate in a named variable.
// The exponential and cosine are MPFR's, correctly rounded to double.
#ifndef KESTRAVANE_TESTS_REFERENCE_H
#define KESTRAVANE_TESTS_REFERENCE_H

#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace kestravane::test {

// f(x) correctly rounded to double (no argument here under- or overflows).
inline double correctly_rounded(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), double x) {
  mpfr_t t;
  mpfr_init2(t, 53);
  mpfr_set_d(t, x, MPFR_RNDN);
  f(t, t, MPFR_RNDN);
  const double y = mpfr_get_d(t, MPFR_RNDN);
  mpfr_clear(t);
  return y;
}

struct ReferenceCoefficients {
  double r, cos_theta, a, b, g;
};

inline ReferenceCoefficients reference_coefficients(int32_t period) {
  const double k1 = -(1.414 * 3.14159);
  const double k2 = 1.414 * 180.0;
  const double k3 = 3.1415926535 / 180.0;
  ReferenceCoefficients c;
  const double p = static_cast<double>(period);
  c.r = correctly_rounded(mpfr_exp, k1 / p);  // +0 at p = 0
  const double quotient = k2 / p;
  const double theta = quotient * k3;
  c.cos_theta = correctly_rounded(mpfr_cos, theta);  // NaN at p = 0
  const double twice_r = c.r + c.r;
  c.a = c.cos_theta * twice_r;
  const double minus_r = -c.r;
  c.b = minus_r * c.r;
  const double a_plus_one = c.a + 1.0;
  const double sum = a_plus_one - c.b;
  c.g = sum * 0.25;
  return c;
}

inline std::vector<float> reference_high_pass(const std::vector<float>& x, int32_t period) {
  const ReferenceCoefficients c = reference_coefficients(period);
  std::vector<float> y(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    if (i < 4) {
      y[i] = 0.0f;
      continue;
    }
    const float t = x[i - 1] + x[i - 1];
    const float u = x[i] - t;
    const float d = u + x[i - 2];
    const double term_d = static_cast<double>(d) * c.g;
    const double term_1 = static_cast<double>(y[i - 1]) * c.a;
    const double term_2 = static_cast<double>(y[i - 2]) * c.b;
    const double first_sum = term_d + term_1;
    const double w = first_sum + term_2;
    y[i] = static_cast<float>(w);
  }
  return y;
}

// The oscillator from its two periods (the caller forms the long one).
inline std::vector<float> reference_oscillator(const std::vector<float>& x, int32_t long_period,
                                               int32_t short_period) {
  const std::vector<float> l = reference_high_pass(x, long_period);
  const std::vector<float> s = reference_high_pass(x, short_period);
  std::vector<float> d(x.size());
  for (size_t i = 0; i < x.size(); ++i) d[i] = l[i] - s[i];
  const size_t terms = x.size() < 100 ? x.size() : 100;
  double q = 0.0;
  for (size_t i = 0; i < terms; ++i) {
    const float square = d[i] * d[i];
    q = q + static_cast<double>(square);
  }
  const double m = (q == 0.0) ? 1.0 : q / static_cast<double>(terms);
  std::vector<float> y(x.size());
  for (size_t i = 0; i < x.size(); ++i) y[i] = static_cast<float>(static_cast<double>(d[i]) / m);
  return y;
}

}  // namespace kestravane::test

#endif
