/* The sizes of the two stream states, for JavaScript, which keeps each
 * stream's state in the module's memory and copies it whole to clone one. */
#include "kestravane_series.h"

__attribute__((visibility("default"))) int32_t kestravane_high_pass_stream_size(void) {
  return (int32_t)sizeof(kestravane_high_pass_stream);
}

__attribute__((visibility("default"))) int32_t kestravane_oscillator_stream_size(void) {
  return (int32_t)sizeof(kestravane_oscillator_stream);
}
