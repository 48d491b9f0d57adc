/*
 * Kestravane series: the module's two filters over many series at once and
 * one bar at a time, with the module's results: every result that is not a
 * NaN bit for bit, and a NaN where the module gives a NaN (the NaN's sign
 * and payload are not fixed: the vector path and the module's own may
 * differ in them, on one processor and between processors).
 *
 * Many at once
 *   kestravane_high_pass_many and kestravane_oscillator_many run `jobs`
 *   independent calls. Job j writes into outputs[j] what
 *     HighPass(inputs[j], periods[j], counts[j], outputs[j])
 *     Kestravane(inputs[j], short_periods[j], ratios[j], counts[j], outputs[j])
 *   write, for every setting those take. Independent series run side by side
 *   in the processor's vector lanes and on several threads; the bits never
 *   depend on either.
 *   - Jobs may share an input (a sweep of settings over one series passes the
 *     same pointer in every job) and may have different counts;
 *     outputs[j] may be inputs[j] (in place) for both filters. Otherwise no
 *     output overlaps an input or another output.
 *   - threads: 0 for as many as the process may run on (its CPU affinity),
 *     1 for the calling thread alone, n > 1 for at most n. Threads are
 *     started and joined within the call; one that cannot be started is not
 *     an error, the threads there are do its work.
 *   - Returns KESTRAVANE_OK, or, with nothing written: KESTRAVANE_INVALID for
 *     jobs < 0, threads < 0, a null array argument when jobs > 0, or a null
 *     inputs[j] or outputs[j] where counts[j] > 0; KESTRAVANE_NO_MEMORY when
 *     the call's bookkeeping (about 40 bytes per job, one malloc) cannot be
 *     allocated.
 *     A job with counts[j] <= 0 touches nothing. Values are not checked: NaN
 *     and infinities pass as in the module.
 *   - State: the only thing that outlives a call is which vector instructions
 *     the processor has, found on the first call and kept in an atomic
 *     variable. That stays correct across fork (the child runs on the same
 *     processor), across unloading (it goes with the library) and for
 *     concurrent callers (each stores the same value).
 *
 * One bar at a time
 *   A stream is a complete type: keep it on the stack, in a struct or in an
 *   array of thousands. `start` sets one up; it uses no heap and no global
 *   state, and any number of streams may run on different threads (one
 *   stream on one thread at a time). Its fields are private: set by `start`,
 *   changed only by `next`; copy the struct whole to fork a stream.
 *   - The k-th `next` after `start` (k = 0, 1, ...) returns output[k] of the
 *     export over the series so far (count k + 1).
 *   - High-pass: every value is final.
 *   - Oscillator: from k = 99 on every value is final; before that it is the
 *     newest bar normalised by the mean square as it stands, which is what a
 *     host sees when it calls Kestravane again on each new bar.
 *     kestravane_oscillator_head writes output[0 .. n-1] of the export over
 *     the series so far, n = min(bars so far, 100), and returns n: the first
 *     bars as they settle.
 *   - kestravane_high_pass_extend and kestravane_oscillator_extend feed
 *     input[0 .. count-1] in turn and write to output[i] what the i-th of
 *     those `count` calls of `next` would return; output may be input (in
 *     place), and otherwise the two do not overlap. count <= 0 touches
 *     nothing. They hold no lock and call nothing else, so a caller may run
 *     them with its own locks (an interpreter's) released.
 *   - There is no limit on the number of bars: past 2^31 - 1 of them the
 *     recursions simply go on (a stream counts bars only up to 100).
 *
 * On 32-bit Windows every function uses the module build's calling
 * convention (cdecl, or __stdcall with KESTRAVANE_STDCALL).
 */
#ifndef KESTRAVANE_SERIES_H
#define KESTRAVANE_SERIES_H

#include <stdint.h>

#include "kestravane.h"

#if defined(KESTRAVANE_SERIES_BUILDING) && !defined(_WIN32)
#  define KESTRAVANE_SERIES_API __attribute__((visibility("default")))
#else
#  define KESTRAVANE_SERIES_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum { KESTRAVANE_OK = 0, KESTRAVANE_INVALID = 1, KESTRAVANE_NO_MEMORY = 2 };

KESTRAVANE_SERIES_API int KESTRAVANE_CALL kestravane_high_pass_many(
    int32_t jobs, const float *const *inputs, const int32_t *periods, const int32_t *counts,
    float *const *outputs, int32_t threads);

KESTRAVANE_SERIES_API int KESTRAVANE_CALL kestravane_oscillator_many(
    int32_t jobs, const float *const *inputs, const int32_t *short_periods, const int32_t *ratios,
    const int32_t *counts, float *const *outputs, int32_t threads);

/* Private: one filter's weights G, A, B and its last two outputs as stored
 * (single-precision values, held widened). */
typedef struct kestravane_recursion_ {
  double y1_, gain_, previous_weight_, before_weight_, y2_;
} kestravane_recursion_;

/* Private fields: the filter, the last two inputs, the bars so far (up to 4). */
typedef struct kestravane_high_pass_stream {
  kestravane_recursion_ filter_;
  float x1_, x2_;
  int32_t bars_;
} kestravane_high_pass_stream;

/* Private fields: both filters, the last two inputs, Q and (from bar 100) m,
 * the first 100 differences, the bars so far (up to 100). */
typedef struct kestravane_oscillator_stream {
  kestravane_recursion_ long_, short_;
  double sum_of_squares_, mean_square_;
  float x1_, x2_;
  int32_t bars_;
  float head_[100];
} kestravane_oscillator_stream;

KESTRAVANE_SERIES_API void KESTRAVANE_CALL kestravane_high_pass_start(
    kestravane_high_pass_stream *s, int32_t period);
KESTRAVANE_SERIES_API float KESTRAVANE_CALL kestravane_high_pass_next(
    kestravane_high_pass_stream *s, float value);
KESTRAVANE_SERIES_API void KESTRAVANE_CALL kestravane_oscillator_start(
    kestravane_oscillator_stream *s, int32_t short_period, int32_t ratio);
KESTRAVANE_SERIES_API float KESTRAVANE_CALL kestravane_oscillator_next(
    kestravane_oscillator_stream *s, float value);
KESTRAVANE_SERIES_API int32_t KESTRAVANE_CALL kestravane_oscillator_head(
    const kestravane_oscillator_stream *s, float *values);
KESTRAVANE_SERIES_API void KESTRAVANE_CALL kestravane_high_pass_extend(
    kestravane_high_pass_stream *s, const float *input, int32_t count, float *output);
KESTRAVANE_SERIES_API void KESTRAVANE_CALL kestravane_oscillator_extend(
    kestravane_oscillator_stream *s, const float *input, int32_t count, float *output);

#ifdef __cplusplus
}
#endif

#endif
