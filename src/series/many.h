// The many-series functions with the kernels chosen by the caller, so that a
// test can run each instruction set the processor has.
#ifndef KESTRAVANE_SERIES_MANY_H
#define KESTRAVANE_SERIES_MANY_H

#include <stdint.h>

#include "kernels.h"

namespace kestravane::series {

int high_pass_many(const Kernels& kernels, int32_t jobs, const float* const* inputs,
                   const int32_t* periods, const int32_t* counts, float* const* outputs,
                   int32_t threads);
int oscillator_many(const Kernels& kernels, int32_t jobs, const float* const* inputs,
                    const int32_t* short_periods, const int32_t* ratios, const int32_t* counts,
                    float* const* outputs, int32_t threads);

}  // namespace kestravane::series

#endif
