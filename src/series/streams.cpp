// The stream exports: one bar at a time (see stream_steps.h), and a run of
// bars at once. extend works on a copy of the stream, which the compiler
// keeps in registers, and stores it back once: the steps are those of next,
// so the values are next's, bit for bit.
#include "kestravane_series.h"
#include "stream_steps.h"

using namespace kestravane::series;

extern "C" KESTRAVANE_SERIES_API void KESTRAVANE_CALL
kestravane_high_pass_start(kestravane_high_pass_stream* s, int32_t period) {
  start(*s, period);
}

extern "C" KESTRAVANE_SERIES_API float KESTRAVANE_CALL
kestravane_high_pass_next(kestravane_high_pass_stream* s, float value) {
  return next(*s, value);
}

extern "C" KESTRAVANE_SERIES_API void KESTRAVANE_CALL
kestravane_oscillator_start(kestravane_oscillator_stream* s, int32_t short_period, int32_t ratio) {
  start(*s, short_period, ratio);
}

extern "C" KESTRAVANE_SERIES_API float KESTRAVANE_CALL
kestravane_oscillator_next(kestravane_oscillator_stream* s, float value) {
  return next(*s, value);
}

extern "C" KESTRAVANE_SERIES_API int32_t KESTRAVANE_CALL
kestravane_oscillator_head(const kestravane_oscillator_stream* s, float* values) {
  return head(*s, values);
}

extern "C" KESTRAVANE_SERIES_API void KESTRAVANE_CALL
kestravane_high_pass_extend(kestravane_high_pass_stream* s, const float* input, int32_t count,
                            float* output) {
  kestravane_high_pass_stream stream = *s;
  for (int32_t i = 0; i < count; ++i) output[i] = next(stream, input[i]);
  *s = stream;
}

extern "C" KESTRAVANE_SERIES_API void KESTRAVANE_CALL
kestravane_oscillator_extend(kestravane_oscillator_stream* s, const float* input, int32_t count,
                             float* output) {
  kestravane_oscillator_stream stream = *s;
  for (int32_t i = 0; i < count; ++i) output[i] = next(stream, input[i]);
  *s = stream;
}
