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
 * Which values are fed is feed()'s rule, which the whole-series functions
 * follow too, so the k-th output equals the whole-series result at index k
 * over the values so far.
 */
#include <string.h>

#include <R.h>
#include <Rinternals.h>

#include "filters.h"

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
  stream_start(s, Rf_asInteger(filter) == 2, Rf_asInteger(first), Rf_asInteger(second),
               Rf_asLogical(skip) == TRUE);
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
  /* A value out of range is refused before any is fed. */
  if (TYPEOF(values) == REALSXP) {
    const double *v = REAL(values);
    for (R_xlen_t i = 0; i < n; ++i)
      if (beyond_float(v[i], (float)v[i])) return beyond_range(1, (double)i + 1, 0);
  }
  SEXP result = PROTECT(Rf_allocVector(REALSXP, n));
  feed(s, values, 0, n, REAL(result));
  UNPROTECT(1);
  return result;
}
