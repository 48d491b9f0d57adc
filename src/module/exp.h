// exp rounded to nearest (ties to even), in plain binary64 arithmetic.
//
// Domain: |x| <= 8, which holds every x = K1 / p of the filter's coefficients
// (|x| <= 4.45 for p != 0), and x = -inf (p = 0), for which the result is +0.
// A NaN gives a NaN and +inf gives +inf. Other arguments are outside the
// domain and their result is not defined.
//
// Correct rounding is shown, not only argued: an exhaustive comparison with
// MPFR over every x = K1 / p for all 2^32 - 1 nonzero 32-bit p
// (tools/verify_coefficients --all) finds no difference.
#ifndef KESTRAVANE_EXP_H
#define KESTRAVANE_EXP_H

namespace kestravane {

double correctly_rounded_exp(double x);

// The accurate evaluation alone (relative error below 2^-100), for tests of
// the fallback. *proven tells whether its rounding test succeeded.
double accurate_exp(double x, bool* proven);

}  // namespace kestravane

#endif
