/*
 * Kestravane: two series filters for indicator hosts.
 *
 *   HighPass    the series passed through a two-pole high-pass filter whose
 *               cut-off period, in samples, is `period`.
 *   Kestravane  the band oscillator: the high-pass filter at the period
 *               shortPeriod * periodRatio minus the filter at shortPeriod,
 *               divided by the mean square of the first 100 differences
 *               (1 when that mean is zero).
 *
 * What a caller must know:
 *   - Series are IEEE 754 single-precision arrays, oldest value first.
 *   - The caller owns `input` and `output` and guarantees that each holds
 *     `count` values; a `count` of zero or less reads and writes nothing.
 *   - output[0] .. output[3] are always +0.0 (for the oscillator: unless its
 *     normaliser is NaN).
 *   - HighPass: `input` and `output` must not overlap.
 *     Kestravane: `output` may be the same array as `input`.
 *   - Nothing is checked and nothing is reported. If the oscillator's scratch
 *     memory cannot be obtained, every output value is a quiet NaN.
 *   - Results are defined to the bit under the default floating-point modes
 *     (round to nearest, gradual underflow), the same on every platform:
 *     every result that is not a NaN bit for bit. A NaN result is a NaN; its
 *     sign and payload are not fixed (they follow the processor).
 */
#ifndef KESTRAVANE_H
#define KESTRAVANE_H

#include <stdint.h>

/* On Windows the module-definition file fixes the exports, their names and
 * ordinals (HighPass @1, Kestravane @2); elsewhere the build hides every
 * symbol but these two. */
#if defined(KESTRAVANE_BUILDING) && !defined(_WIN32)
#  define KESTRAVANE_API __attribute__((visibility("default")))
#else
#  define KESTRAVANE_API
#endif

/* The calling convention of both exports. On 32-bit x86 Windows it is the C
 * default, cdecl, unless the module was built with KESTRAVANE_STDCALL for
 * hosts that call through __stdcall (the names stay undecorated); a host of
 * such a build defines KESTRAVANE_STDCALL too (the CMake package and
 * pkg-config file do). Other platforms have one convention. */
#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
#  if defined(KESTRAVANE_STDCALL)
#    define KESTRAVANE_CALL __stdcall
#  else
#    define KESTRAVANE_CALL __cdecl
#  endif
#else
#  define KESTRAVANE_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

KESTRAVANE_API void KESTRAVANE_CALL HighPass(const float *input, int32_t period,
                                             int32_t count, float *output);

KESTRAVANE_API void KESTRAVANE_CALL Kestravane(const float *input, int32_t shortPeriod,
                                               int32_t periodRatio, int32_t count,
                                               float *output);

#ifdef __cplusplus
}
#endif

#endif
