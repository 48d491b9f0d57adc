/* The C call that the R package's benchmark measures it against: a double
 * vector rounded to single precision, then HighPass over it, as a C host
 * with double prices would call the module. */
#include <stdlib.h>

#include <R.h>
#include <Rinternals.h>

#include <kestravane.h>

SEXP baseline_high_pass(SEXP x, SEXP period) {
  const R_xlen_t n = XLENGTH(x);
  const double *values = REAL(x);
  float *input = malloc((size_t)n * sizeof *input + 1);
  float *output = malloc((size_t)n * sizeof *output + 1);
  if (!input || !output) Rf_error("out of memory");
  for (R_xlen_t i = 0; i < n; ++i) input[i] = (float)values[i];
  HighPass(input, Rf_asInteger(period), (int32_t)n, output);
  const double last = n ? (double)output[n - 1] : 0;
  free(input);
  free(output);
  return Rf_ScalarReal(last);
}
