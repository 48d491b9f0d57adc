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
 * infinity, hence the range check). A column's series (its numbers from the
 * first on, or all of them when skipping) is packed to the end of a run of
 * floats; the series library runs every (column, setting) job, in place when
 * there is one setting; the results are widened back to double, exactly.
 *
 * Memory: job j's floats live in the upper half of its own column of the
 * result (rows doubles are 2 x rows floats), so that a call needs no memory
 * beyond its result (and, for a sweep, one float per input value). Widening
 * a column in place runs forward: writing double i overwrites only floats
 * of index at most i, which have been read by then, because the series
 * sits at the end of the upper half. The floats are read with memcpy, which
 * the compiler must order with the stores of doubles over the same bytes.
 * One series alone is fed to a stream (feed.c), block by block, which runs
 * at the module's own speed (the many-functions, made for many series in
 * vector lanes, take about three times as long over one); the oscillator's
 * first 100 values then come from the stream's head, the whole series'
 * values there.
 */
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#if defined(__linux__)
#  include <sys/mman.h>
#  include <unistd.h>
#endif

#include <R.h>
#include <Rinternals.h>

#include <kestravane_series.h>

#include "filters.h"

/* Whether value i of x (its integers, or else its doubles) is NA or NaN. */
static int is_missing(const int *integers, const double *doubles, R_xlen_t i) {
  return integers ? integers[i] == NA_INTEGER : isnan(doubles[i]);
}

/* to[i] = from[i], where the floats lie at or after the doubles' bytes
 * (see above): eight at a time, each group read whole before it is
 * written, then one at a time. */
static VECTORISED void widen(const float *from, R_xlen_t n, double *to) {
  R_xlen_t i = 0;
  for (; i + 8 <= n; i += 8) {
    float group[8];
    memcpy(group, from + i, sizeof group);
    for (int k = 0; k < 8; ++k) to[i + k] = (double)group[k];
  }
  for (; i < n; ++i) {
    float value;
    memcpy(&value, from + i, sizeof value);
    to[i] = (double)value;
  }
}

/* A large result is new memory that the kernel hands out a page at a time
 * as it is first written; on Linux, asking for huge pages over the whole
 * pages inside it (as numpy does for its large arrays) makes that a few
 * hundred times fewer faults. Advice only: nothing is read or written. */
static void ask_for_huge_pages(double *values, R_xlen_t n) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const size_t bytes = (size_t)n * sizeof *values;
  const long page = sysconf(_SC_PAGESIZE);
  if (bytes < ((size_t)4 << 20) || page <= 0) return;
  const uintptr_t begin = ((uintptr_t)values + (uintptr_t)page - 1) & ~((uintptr_t)page - 1);
  const uintptr_t end = ((uintptr_t)values + bytes) & ~((uintptr_t)page - 1);
  if (end > begin) madvise((void *)begin, end - begin, MADV_HUGEPAGE);
#else
  (void)values;
  (void)n;
#endif
}

/* One series through a stream (see above). Rows left out hold R's NA,
 * which no float NaN widens to, so the oscillator's settled first values
 * go to the first rows that do not. */
static R_xlen_t one_series(SEXP x, R_xlen_t rows, int oscillator, int32_t first, int32_t second,
                           int skip, double *y) {
  stream s;
  stream_start(&s, oscillator, first, second, skip);
  const R_xlen_t beyond = feed(&s, x, 0, rows, y);
  if (beyond >= 0 || !oscillator) return beyond;
  float head[100];
  const int32_t settled = kestravane_oscillator_head(&s.state.oscillator, head);
  for (R_xlen_t r = 0, k = 0; k < settled; ++r)
    if (!R_IsNA(y[r])) y[r] = (double)head[k++];
  return -1;
}

/* Job j's floats: the upper half of its column of the result. */
static float *job_floats(double *result, R_xlen_t rows, R_xlen_t j) {
  return (float *)(result + j * rows) + rows;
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

  SEXP result = PROTECT(Rf_allocMatrix(REALSXP, (int)rows, jobs));
  double *y = REAL(result);
  ask_for_huge_pages(y, XLENGTH(result));
  if (jobs == 1) {
    const R_xlen_t beyond = one_series(x, rows, oscillator, INTEGER(first)[0], INTEGER(second)[0], skip, y);
    UNPROTECT(1);
    return beyond >= 0 ? beyond_range(2, (double)beyond + 1, 1) : result;
  }
  float *input = settings == 1 ? NULL : (float *)R_alloc((size_t)values + 1, sizeof(float));
  int32_t *counts = (int32_t *)R_alloc((size_t)jobs + 1, sizeof(int32_t));
  const float **inputs = (const float **)R_alloc((size_t)jobs + 1, sizeof(float *));
  float **outputs = (float **)R_alloc((size_t)jobs + 1, sizeof(float *));
  int32_t *firsts = (int32_t *)R_alloc((size_t)jobs + 1, sizeof(int32_t));
  int32_t *seconds = (int32_t *)R_alloc((size_t)jobs + 1, sizeof(int32_t));

  const int *integers = TYPEOF(x) == INTSXP ? INTEGER(x) : NULL;
  const double *doubles = integers ? NULL : REAL(x);
  for (R_xlen_t c = 0; c < columns; ++c) {
    float *column = settings == 1 ? job_floats(y, rows, c) : input + c * rows;
    int missing;
    const R_xlen_t beyond = round_to_float(integers ? integers + c * rows : NULL,
                                           doubles ? doubles + c * rows : NULL, rows, column, &missing);
    if (beyond >= 0) {
      UNPROTECT(1);
      return beyond_range(2, (double)beyond + 1, (double)c + 1);
    }
    /* The series, packed to the end of the column's floats (all of them
     * when none is missing). */
    R_xlen_t count = rows;
    if (missing && skip) {
      count = 0;
      for (R_xlen_t i = rows; i-- > 0;)
        if (!isnan(column[i])) column[rows - ++count] = column[i];
    } else if (missing) {
      R_xlen_t start = 0;
      while (start < rows && isnan(column[start])) ++start;
      count = rows - start;
    }
    for (R_xlen_t s = 0; s < settings; ++s) {
      const R_xlen_t j = c * settings + s;
      counts[j] = (int32_t)count;
      inputs[j] = column + rows - count;
      outputs[j] = job_floats(y, rows, j) + rows - count;
      firsts[j] = INTEGER(first)[s];
      seconds[j] = INTEGER(second)[s];
    }
  }

  if (jobs > 0) {
    const int status =
        oscillator ? kestravane_oscillator_many(jobs, inputs, firsts, seconds, counts, outputs, threads)
                   : kestravane_high_pass_many(jobs, inputs, firsts, counts, outputs, threads);
    if (status == KESTRAVANE_NO_MEMORY) Rf_error("the series library could not allocate its bookkeeping");
    if (status != KESTRAVANE_OK) Rf_error("the series library refused the jobs (status %d)", status);
  }

  for (R_xlen_t c = 0; c < columns; ++c)
    for (R_xlen_t s = 0; s < settings; ++s) {
      const R_xlen_t j = c * settings + s;
      const float *from = outputs[j];
      double *to = y + j * rows;
      float value;
      if (skip) {
        for (R_xlen_t i = 0; i < rows; ++i) {
          if (is_missing(integers, doubles, c * rows + i)) {
            to[i] = NA_REAL;
          } else {
            memcpy(&value, from++, sizeof value);
            to[i] = (double)value;
          }
        }
      } else {
        const R_xlen_t start = rows - counts[j];
        for (R_xlen_t i = 0; i < start; ++i) to[i] = NA_REAL;
        widen(from, counts[j], to + start);
      }
    }
  UNPROTECT(1);
  return result;
}
