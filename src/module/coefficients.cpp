// Coefficients of the two-pole high-pass filter; see coefficients.h.
#include "coefficients.h"

#include "cos.h"
#include "exp.h"

namespace kestravane {

Coefficients coefficients(int32_t period) {
  const double p = period;
  const double r = correctly_rounded_exp(K1 / p);
  const double theta = (K2 / p) * K3;
  const double c = correctly_rounded_cos(theta);
  const double a = c * (r + r);
  const double b = (-r) * r;
  const double g = ((a + 1.0) - b) * 0.25;
  return {r, c, a, b, g};
}

}  // namespace kestravane
