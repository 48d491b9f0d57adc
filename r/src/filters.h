/* The entry points that R's .Call reaches (registered in init.c). */
#ifndef KESTRAVANE_R_FILTERS_H
#define KESTRAVANE_R_FILTERS_H

#include <math.h>
#include <stdint.h>

#include <Rinternals.h>

#include <kestravane_series.h>

/* R builds packages with -O2, at which gcc runs only the cheapest
 * vectorisation; the conversion loops are worth the full one. */
#if defined(__GNUC__) && !defined(__clang__)
#  define VECTORISED __attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic")))
#else
#  define VECTORISED
#endif

/* Whether v is finite but rounds to an infinite float f: beyond single
 * precision's range by half a unit in its last place or more. */
static inline int beyond_float(double v, float f) {
  return (fabsf(f) == INFINITY) & (fabs(v) != INFINITY);  /* no branch, for vector lanes */
}

/* Values to floats, and a stream and the package's rule for the values it
 * is fed (feed.c). */
typedef struct {
  int oscillator, skip, started;
  double bars;
  union {
    kestravane_high_pass_stream high_pass;
    kestravane_oscillator_stream oscillator;
  } state;
} stream;
/* Rounds n values (the integers, or else the doubles) once to out, NA to
 * NaN; returns the index of the first value beyond single precision's
 * range, or -1, and sets *missing when there is a NaN. Its loops have no
 * exit, so that they run in vector lanes. */
VECTORISED R_xlen_t round_to_float(const int *integers, const double *doubles, R_xlen_t n, float *out,
                                   int *missing);
void stream_start(stream *s, int oscillator, int32_t first, int32_t second, int skip);
R_xlen_t feed(stream *s, SEXP x, R_xlen_t from, R_xlen_t n, double *to);

/* The list that names the first value beyond single precision's range (one
 * index, or a row and a column), returned to the R code for its error. */
SEXP beyond_range(int length, double first, double second);

SEXP kv_filter(SEXP filter, SEXP x, SEXP rows, SEXP columns, SEXP first, SEXP second, SEXP skip,
               SEXP threads);
SEXP kv_stream_start(SEXP filter, SEXP first, SEXP second, SEXP skip);
SEXP kv_stream_extend(SEXP stream, SEXP values);
SEXP kv_stream_bars(SEXP stream);
SEXP kv_stream_head(SEXP stream);
SEXP kv_stream_clone(SEXP stream);

#endif
