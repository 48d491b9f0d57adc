/* The entry points that R's .Call reaches (registered in init.c). */
#ifndef KESTRAVANE_R_FILTERS_H
#define KESTRAVANE_R_FILTERS_H

#include <Rinternals.h>

/* Shared by the filters and the streams: values rounded once to single
 * precision (NA to NaN), and the list that names the first value beyond
 * its range (one index, or a row and a column). */
R_xlen_t round_to_float(SEXP x, R_xlen_t from, R_xlen_t n, float *out);
SEXP beyond_range(int length, double first, double second);

SEXP kv_filter(SEXP filter, SEXP x, SEXP rows, SEXP columns, SEXP first, SEXP second, SEXP skip,
               SEXP threads);
SEXP kv_stream_start(SEXP filter, SEXP first, SEXP second, SEXP skip);
SEXP kv_stream_extend(SEXP stream, SEXP values);
SEXP kv_stream_bars(SEXP stream);
SEXP kv_stream_head(SEXP stream);
SEXP kv_stream_clone(SEXP stream);

#endif
