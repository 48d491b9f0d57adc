/*
 * The package's streams: one of the series library's stream structs in
 * memory that R's external pointer owns, freed by R's garbage collector.
 *
 * kv_stream_start(filter, first, second, skip) returns the pointer;
 * kv_stream_extend(stream, values) feeds the values in turn and returns the
 * output at each (a double vector holding single-precision values), or, if a
 * finite value is beyond single precision's range, feeds nothing and returns
 * a list holding the first such value's index (`beyond`);
 * kv_stream_bars(stream) is the number of values fed to the filter;
 * kv_stream_head(stream) the oscillator's first min(bars, 100) outputs as
 * they stand now; kv_stream_clone(stream) a new stream in the same state.
 *
 * Which values are fed is the whole-series functions' rule: NAs and NaNs
 * before the first number are left out (their output is NA), and so is every
 * NA and NaN when the stream skips missing values; otherwise a NaN goes into
 * the recursion as the module takes it. So the k-th output equals the
 * whole-series result at index k over the values so far.
 */
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <R.h>
#include <Rinternals.h>

#include <kestravane_series.h>

#include "filters.h"

typedef struct {
  int oscillator, skip, started;
  double bars;
  union {
    kestravane_high_pass_stream high_pass;
    kestravane_oscillator_stream oscillator;
  } state;
} stream;

static SEXP stream_tag(void) { return Rf_install("kestravane_stream"); }

static void stream_free(SEXP pointer) {
  stream *s = (stream *)R_ExternalPtrAddr(pointer);
  if (s) {
    R_Free(s);
    R_ClearExternalPtr(pointer);
  }
}

static stream *stream_of(SEXP pointer) {
  if (TYPEOF(pointer) != EXTPTRSXP || R_ExternalPtrTag(pointer) != stream_tag())
    Rf_error("not a kestravane stream");
  stream *s = (stream *)R_ExternalPtrAddr(pointer);
  if (!s) Rf_error("the stream's state is gone (a stream does not survive saving and loading)");
  return s;
}

static SEXP stream_pointer(stream *s) {
  SEXP pointer = PROTECT(R_MakeExternalPtr(s, stream_tag(), R_NilValue));
  R_RegisterCFinalizerEx(pointer, stream_free, TRUE);
  UNPROTECT(1);
  return pointer;
}

SEXP kv_stream_start(SEXP filter, SEXP first, SEXP second, SEXP skip) {
  stream *s = R_Calloc(1, stream);
  s->oscillator = Rf_asInteger(filter) == 2;
  s->skip = Rf_asLogical(skip) == TRUE;
  if (s->oscillator)
    kestravane_oscillator_start(&s->state.oscillator, Rf_asInteger(first), Rf_asInteger(second));
  else
    kestravane_high_pass_start(&s->state.high_pass, Rf_asInteger(first));
  return stream_pointer(s);
}

SEXP kv_stream_clone(SEXP pointer) {
  const stream *from = stream_of(pointer);
  stream *s = R_Calloc(1, stream);
  memcpy(s, from, sizeof *s);
  return stream_pointer(s);
}

SEXP kv_stream_bars(SEXP pointer) { return Rf_ScalarReal(stream_of(pointer)->bars); }

SEXP kv_stream_head(SEXP pointer) {
  const stream *s = stream_of(pointer);
  float head[100];
  const int32_t n = s->oscillator ? kestravane_oscillator_head(&s->state.oscillator, head) : 0;
  SEXP result = PROTECT(Rf_allocVector(REALSXP, n));
  for (int32_t i = 0; i < n; ++i) REAL(result)[i] = (double)head[i];
  UNPROTECT(1);
  return result;
}

SEXP kv_stream_extend(SEXP pointer, SEXP values) {
  stream *s = stream_of(pointer);
  if (TYPEOF(values) != REALSXP && TYPEOF(values) != INTSXP)
    Rf_error("values must be a double or integer vector");
  const R_xlen_t n = XLENGTH(values);
  float *fed = (float *)R_alloc((size_t)n + 1, sizeof(float));
  /* First the values as floats, so that a value out of range leaves the
   * stream as it was; then the ones to feed, packed to the front. */
  const R_xlen_t beyond = round_to_float(values, 0, n, fed);
  if (beyond >= 0) return beyond_range(1, (double)beyond + 1, 0);
  unsigned char *left_out = (unsigned char *)R_alloc((size_t)n + 1, 1);
  R_xlen_t count = 0;
  int started = s->started;
  for (R_xlen_t i = 0; i < n; ++i) {
    left_out[i] = isnan(fed[i]) && (s->skip || !started);
    if (!left_out[i]) {
      started = 1;
      fed[count++] = fed[i];
    }
  }
  /* The extend calls take at most 2147483647 values at a time. */
  for (R_xlen_t done = 0; done < count;) {
    const int32_t step = (int32_t)(count - done < INT32_MAX ? count - done : INT32_MAX);
    if (s->oscillator)
      kestravane_oscillator_extend(&s->state.oscillator, fed + done, step, fed + done);
    else
      kestravane_high_pass_extend(&s->state.high_pass, fed + done, step, fed + done);
    done += step;
  }
  s->started = started;
  s->bars += (double)count;

  SEXP result = PROTECT(Rf_allocVector(REALSXP, n));
  double *y = REAL(result);
  const float *from = fed;
  for (R_xlen_t i = 0; i < n; ++i) y[i] = left_out[i] ? NA_REAL : (double)*from++;
  UNPROTECT(1);
  return result;
}
