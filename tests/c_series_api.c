/* The series header used from C99: a sweep of two periods and a stream over
 * the impulse of the module's worked example, checked against the exports.
 * Also the installed-package consumer of Kestravane::Series. */
#include <stdio.h>
#include <string.h>

#include "kestravane.h"
#include "kestravane_series.h"

static int same_bits(float a, float b) { return memcmp(&a, &b, sizeof a) == 0; }

int main(void) {
  float input[200] = {0};
  float sweep[2][200], want[200], head[100];
  const float *inputs[2] = {input, input};
  float *outputs[2] = {sweep[0], sweep[1]};
  const int32_t periods[2] = {10, 20}, counts[2] = {200, 200};
  kestravane_high_pass_stream stream;
  kestravane_oscillator_stream oscillator;
  int failures = 0, i, j;
  input[6] = 1.0f;

  if (kestravane_high_pass_many(2, inputs, periods, counts, outputs, 0) != KESTRAVANE_OK) ++failures;
  for (j = 0; j < 2; ++j) {
    HighPass(input, periods[j], 200, want);
    for (i = 0; i < 200; ++i) failures += !same_bits(sweep[j][i], want[i]);
  }

  kestravane_high_pass_start(&stream, 10);
  HighPass(input, 10, 200, want);
  for (i = 0; i < 200; ++i) failures += !same_bits(kestravane_high_pass_next(&stream, input[i]), want[i]);

  kestravane_oscillator_start(&oscillator, 10, 2);
  Kestravane(input, 10, 2, 200, want);
  for (i = 0; i < 200; ++i) {
    const float y = kestravane_oscillator_next(&oscillator, input[i]);
    if (i >= 99) failures += !same_bits(y, want[i]);
  }
  if (kestravane_oscillator_head(&oscillator, head) != 100) ++failures;
  for (i = 0; i < 100; ++i) failures += !same_bits(head[i], want[i]);

  if (failures == 0) printf("kestravane series C API: ok\n");
  else fprintf(stderr, "kestravane series C API: %d failures\n", failures);
  return failures != 0;
}
