/* The C call that the R package's benchmark measures it against: a double
 * vector rounded to single precision, then HighPass over it, as a C host
 * with double prices would call the module, into buffers it keeps from one
 * call to the next. */
#include <stdlib.h>

#include <R.h>
#include <Rinternals.h>

#include <kestravane.h>

static float *input, *output;
static R_xlen_t capacity;

SEXP baseline_high_pass(SEXP x, SEXP period) {
  const R_xlen_t n = XLENGTH(x);
  const double *values = REAL(x);
  if (n > capacity) {
    free(input);
    free(output);
    input = malloc((size_t)n * sizeof *input);
    output = malloc((size_t)n * sizeof *output);
    if (!input || !output) Rf_error("out of memory");
    capacity = n;
  }
  for (R_xlen_t i = 0; i < n; ++i) input[i] = (float)values[i];
  HighPass(input, Rf_asInteger(period), (int32_t)n, output);
  return Rf_ScalarReal(n ? (double)output[n - 1] : 0);
}
