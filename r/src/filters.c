/*
 * The package's filters over columns of values, through the series library.
 *
 * kv_filter(filter, x, rows, columns, first, second, skip, threads)
 *   x       a double or integer vector of `rows` x `columns` values, column
 *           after column (a vector, a matrix, a frame's columns joined);
 *   filter  1 for the high-pass filter (periods in `first`), 2 for the
 *           oscillator (short periods in `first`, ratios in `second`);
 *           settings already checked by the R code;
 *   skip    FALSE: a column's leading NAs (and NaNs) are left out, and from
 *           its first number on every value is fed to the filter, a NaN
 *           included, as the module takes it; TRUE: every NA and NaN is left
 *           out, and the filter runs over the column's numbers alone.
 *   Returns a double matrix of `rows` rows and one column per (input column,
 *   setting), the settings of column 1 first: NA where a value was left out,
 *   elsewhere the module's single-precision result, held exactly. If a
 *   finite value is beyond single precision's range, nothing is computed and
 *   the result is a list holding the first such value's (row, column)
 *   (`beyond`), for the R code to name in its error.
 *
 * Method: each value is rounded once to single precision (a double beyond
 * the largest float by half a unit in its last place or more would round to
 * infinity, hence the range check). A column's numbers are packed to the
 * front of its float run, the series library runs every (column, setting)
 * job, in place when there is one setting, and the results are widened back
 * to double, exactly, into R's matrix.
 */
#include <math.h>
#include <stddef.h>
#include <stdint.h>

#include <R.h>
#include <Rinternals.h>

#include <kestravane_series.h>

#include "filters.h"

/* The value at index i of x as a double: NaN for NA. */
static double value_at(SEXP x, R_xlen_t i) {
  if (TYPEOF(x) == INTSXP) {
    const int v = INTEGER(x)[i];
    return v == NA_INTEGER ? R_NaN : (double)v;
  }
  return REAL(x)[i];
}

/* Rounds x to floats, NA to NaN; returns the index of the first finite
 * value beyond single precision's range, or -1. */
R_xlen_t round_to_float(SEXP x, R_xlen_t n, float *out) {
  if (TYPEOF(x) == INTSXP) {
    const int *v = INTEGER(x);
    for (R_xlen_t i = 0; i < n; ++i) out[i] = v[i] == NA_INTEGER ? (float)R_NaN : (float)v[i];
    return -1;
  }
  const double *v = REAL(x);
  for (R_xlen_t i = 0; i < n; ++i) {
    const float f = (float)v[i];
    out[i] = f;
    if (isinf(f) && isfinite(v[i])) return i;
  }
  return -1;
}

SEXP beyond_range(int length, double first, double second) {
  SEXP where = PROTECT(Rf_allocVector(REALSXP, length));
  REAL(where)[0] = first;
  if (length > 1) REAL(where)[1] = second;
  SEXP result = PROTECT(Rf_allocVector(VECSXP, 1));
  SET_VECTOR_ELT(result, 0, where);
  Rf_setAttrib(result, R_NamesSymbol, Rf_mkString("beyond"));
  UNPROTECT(2);
  return result;
}

SEXP kv_filter(SEXP filter, SEXP x, SEXP rows_, SEXP columns_, SEXP first, SEXP second,
               SEXP skip_, SEXP threads_) {
  const int oscillator = Rf_asInteger(filter) == 2;
  const R_xlen_t rows = (R_xlen_t)Rf_asReal(rows_);
  const int skip = Rf_asLogical(skip_) == TRUE;
  const int threads = Rf_asInteger(threads_);
  const R_xlen_t settings = XLENGTH(first);
  const R_xlen_t columns = (R_xlen_t)Rf_asReal(columns_);
  const R_xlen_t values = XLENGTH(x);
  if (TYPEOF(x) != REALSXP && TYPEOF(x) != INTSXP) Rf_error("x must be a double or integer vector");
  if (rows < 0 || columns < 0 || (double)rows * (double)columns != (double)values ||
      XLENGTH(second) != settings || TYPEOF(first) != INTSXP || TYPEOF(second) != INTSXP)
    Rf_error("inconsistent arguments to kv_filter");
  if (rows > INT32_MAX) Rf_error("the filters take at most 2147483647 values per series");
  if ((double)columns * (double)settings > INT32_MAX)
    Rf_error("the filters take at most 2147483647 series and settings at once");
  const int32_t jobs = (int32_t)(columns * settings);

  float *input = (float *)R_alloc((size_t)values, sizeof(float));
  const R_xlen_t beyond = round_to_float(x, values, input);
  if (beyond >= 0) return beyond_range(2, (double)(beyond % rows) + 1, (double)(beyond / rows) + 1);

  /* Each column's series: where it starts (propagate) or its numbers packed
   * to the front (skip), and how many values it has. */
  int32_t *counts = (int32_t *)R_alloc((size_t)jobs + 1, sizeof(int32_t));
  R_xlen_t *starts = (R_xlen_t *)R_alloc((size_t)columns + 1, sizeof(R_xlen_t));
  for (R_xlen_t c = 0; c < columns; ++c) {
    float *column = input + c * rows;
    R_xlen_t start = 0, count = 0;
    if (skip) {
      for (R_xlen_t i = 0; i < rows; ++i)
        if (!isnan(column[i])) column[count++] = column[i];
    } else {
      while (start < rows && isnan(column[start])) ++start;
      count = rows - start;
    }
    starts[c] = start;
    for (R_xlen_t s = 0; s < settings; ++s) counts[c * settings + s] = (int32_t)count;
  }

  const float **inputs = (const float **)R_alloc((size_t)jobs + 1, sizeof(float *));
  float **outputs = (float **)R_alloc((size_t)jobs + 1, sizeof(float *));
  int32_t *firsts = (int32_t *)R_alloc((size_t)jobs + 1, sizeof(int32_t));
  int32_t *seconds = (int32_t *)R_alloc((size_t)jobs + 1, sizeof(int32_t));
  float *output = settings == 1 ? input : (float *)R_alloc((size_t)values * (size_t)settings, sizeof(float));
  for (R_xlen_t c = 0; c < columns; ++c)
    for (R_xlen_t s = 0; s < settings; ++s) {
      const R_xlen_t j = c * settings + s;
      inputs[j] = input + c * rows + starts[c];
      outputs[j] = output + j * rows + starts[c];
      firsts[j] = INTEGER(first)[s];
      seconds[j] = INTEGER(second)[s];
    }
  const int status =
      oscillator ? kestravane_oscillator_many(jobs, inputs, firsts, seconds, counts, outputs, threads)
                 : kestravane_high_pass_many(jobs, inputs, firsts, counts, outputs, threads);
  if (status == KESTRAVANE_NO_MEMORY) Rf_error("the series library could not allocate its bookkeeping");
  if (status != KESTRAVANE_OK) Rf_error("the series library refused the jobs (status %d)", status);

  SEXP result = PROTECT(Rf_allocMatrix(REALSXP, (int)rows, jobs));
  double *y = REAL(result);
  for (R_xlen_t c = 0; c < columns; ++c)
    for (R_xlen_t s = 0; s < settings; ++s) {
      const R_xlen_t j = c * settings + s;
      const float *from = outputs[j];
      double *to = y + j * rows;
      if (skip) {
        for (R_xlen_t i = 0; i < rows; ++i)
          to[i] = isnan(value_at(x, c * rows + i)) ? NA_REAL : (double)*from++;
      } else {
        for (R_xlen_t i = 0; i < starts[c]; ++i) to[i] = NA_REAL;
        for (R_xlen_t i = 0; i < counts[j]; ++i) to[starts[c] + i] = (double)from[i];
      }
    }
  UNPROTECT(1);
  return result;
}
