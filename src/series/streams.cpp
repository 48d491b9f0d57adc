// The stream exports: one bar at a time (see stream_steps.h).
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
