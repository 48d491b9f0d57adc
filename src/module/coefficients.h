// Filter coefficients for one cut-off period.
//
// For a period p (converted exactly to double), in double precision and in
// this order and grouping:
//   r     = exp(K1 / p)                 radius of the two poles
//   theta = (K2 / p) * K3               angle of the poles (quotient first)
//   A     = cos(theta) * (r + r)        weight of the previous output
//   B     = (-r) * r                    weight of the output before it
//   G     = ((A + 1.0) - B) * 0.25      weight of the second difference
// so that the filter G (1 - z^-1)^2 / (1 - A z^-1 - B z^-2) has gain exactly
// one at z = -1.
//
// p = 0: K1 / 0 = -inf gives r = +0 and B = -0; theta = +inf gives a NaN
// cosine, so A and G are NaN. A negative p gives r > 1 (an unstable filter).
// exp and cos are the module's own, correctly rounded on every argument these
// formulas produce, so the coefficients are the same on every platform.
#ifndef KESTRAVANE_COEFFICIENTS_H
#define KESTRAVANE_COEFFICIENTS_H

#include <stdint.h>

namespace kestravane {

// K1 = -(1.414 * 3.14159), the product rounded once to double.
inline constexpr double K1 = -0x1.1c4d23dfae25ep+2;
// K2 = 1.414 * 180, rounded once to double.
inline constexpr double K2 = 0x1.fd0a3d70a3d70p+7;
// K3 = 3.1415926535 / 180, rounded once to double.
inline constexpr double K3 = 0x1.1df46a2506b91p-6;

struct Coefficients {
  double radius;           // r
  double cos_theta;        // cos(theta)
  double previous_weight;  // A
  double before_weight;    // B
  double difference_gain;  // G
};

Coefficients coefficients(int32_t period);

}  // namespace kestravane

#endif
