// cos rounded to nearest (ties to even), in plain binary64 arithmetic.
//
// Domain: |x| < 4.5, which holds every theta = (K2 / p) K3 of the filter's
// coefficients (|theta| <= 4.45 for p != 0), and x = +-inf (p = 0), for
// which the result is NaN. A NaN gives a NaN. Other arguments are outside the
// domain and their result is not defined.
//
// Correct rounding is shown by an exhaustive comparison with MPFR over every
// theta of all 2^32 - 1 nonzero 32-bit periods (tools/verify_coefficients
// --all), which finds no difference.
#ifndef KESTRAVANE_COS_H
#define KESTRAVANE_COS_H

namespace kestravane {

double correctly_rounded_cos(double x);

// The accurate evaluation alone (relative error below 2^-99), for tests of
// the fallback. *proven tells whether its rounding test succeeded.
double accurate_cos(double x, bool* proven);

}  // namespace kestravane

#endif
