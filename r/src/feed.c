/*
 * Feeding values to a stream: the one rule for which values go into the
 * filter, shared by the streams and by the filters over one series.
 *
 * feed(s, x, from, n, to): x[from .. from + n - 1] (double or integer) are
 * rounded once to single precision and fed in turn; to[i] is the stream's
 * output at value i, as a double holding the single-precision value, or NA
 * where the value is left out. Left out are NA and NaN before the stream's
 * first number, and, when the stream skips missing values, every NA and
 * NaN; any other NaN goes into the recursion, as the module takes it.
 * Returns -1, or the index of a finite value beyond single precision's
 * range (one that rounds to infinity), where feeding stops with the stream
 * and `to` partly advanced: a caller checks the values first (a stream) or
 * discards both (the filters).
 *
 * Method: blocks of at most BLOCK values are rounded into a buffer on the
 * stack, run through the series library's extend call in place, and
 * widened into `to`, so that each value crosses memory once each way.
 */
#include <math.h>
#include <stdint.h>

#include <R.h>
#include <Rinternals.h>

#include "filters.h"

enum { BLOCK = 2048 };

VECTORISED R_xlen_t round_to_float(const int *integers, const double *doubles, R_xlen_t n, float *out,
                                   int *missing) {
  int nan = 0, beyond = 0;
  if (integers) {
    for (R_xlen_t i = 0; i < n; ++i) {
      nan |= integers[i] == NA_INTEGER;
      out[i] = integers[i] == NA_INTEGER ? (float)R_NaN : (float)integers[i];
    }
  } else {
    for (R_xlen_t i = 0; i < n; ++i) {
      out[i] = (float)doubles[i];
      nan |= out[i] != out[i];
      beyond |= beyond_float(doubles[i], out[i]);
    }
  }
  *missing = nan;
  if (beyond)
    for (R_xlen_t i = 0; i < n; ++i)
      if (beyond_float(doubles[i], out[i])) return i;
  return -1;
}

static VECTORISED void widen_block(const float *block, int n, double *to) {
  for (int r = 0; r < n; ++r) to[r] = (double)block[r];
}

void stream_start(stream *s, int oscillator, int32_t first, int32_t second, int skip) {
  s->oscillator = oscillator;
  s->skip = skip;
  s->started = 0;
  s->bars = 0;
  if (oscillator)
    kestravane_oscillator_start(&s->state.oscillator, first, second);
  else
    kestravane_high_pass_start(&s->state.high_pass, first);
}

R_xlen_t feed(stream *s, SEXP x, R_xlen_t from, R_xlen_t n, double *to) {
  /* (REAL and INTEGER are function calls in a package: once each.) */
  const int *integers = TYPEOF(x) == INTSXP ? INTEGER(x) + from : NULL;
  const double *doubles = integers ? NULL : REAL(x) + from;
  float block[BLOCK];
  unsigned char fed[BLOCK];
  for (R_xlen_t i = 0; i < n;) {
    const int rows = n - i < BLOCK ? (int)(n - i) : BLOCK;
    int missing;
    const R_xlen_t beyond = round_to_float(integers ? integers + i : NULL, doubles ? doubles + i : NULL,
                                           rows, block, &missing);
    if (beyond >= 0) return i + beyond;
    /* Only a block with a NaN has values to leave out. */
    int count = rows;
    if (missing) {
      const int skip = s->skip;
      int started = s->started;
      count = 0;
      for (int r = 0; r < rows; ++r) {
        const int kept = !(isnan(block[r]) && (skip || !started));
        fed[r] = (unsigned char)kept;
        if (kept) {
          started = 1;
          block[count++] = block[r];
        }
      }
      s->started = started;
    } else if (rows > 0) {
      s->started = 1;
    }
    if (s->oscillator)
      kestravane_oscillator_extend(&s->state.oscillator, block, count, block);
    else
      kestravane_high_pass_extend(&s->state.high_pass, block, count, block);
    s->bars += count;
    if (missing) {
      const float *output = block;
      for (int r = 0; r < rows; ++r) to[i + r] = fed[r] ? (double)*output++ : NA_REAL;
    } else {
      widen_block(block, rows, to + i);
    }
    i += rows;
  }
  return -1;
}
