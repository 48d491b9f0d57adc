/* The public header used from C99: the impulse response of the filter at
 * period 10 and of the oscillator at periods 10 and 20, checked bit for bit.
 * Also the source of the installed-package consumer. */
#include <stdio.h>
#include <string.h>

#include "kestravane.h"

static int same_bits(float a, float b) { return memcmp(&a, &b, sizeof a) == 0; }

int main(void) {
  float input[100] = {0};
  float output[100];
  int failures = 0;
  input[6] = 1.0f;

  HighPass(input, 10, 16, output);
  if (!same_bits(output[3], 0.0f) || !same_bits(output[6], 0.6423643f) ||
      !same_bits(output[15], 0.011474682f)) {
    fprintf(stderr, "HighPass: got %.9g %.9g %.9g\n", output[3], output[6], output[15]);
    ++failures;
  }

  Kestravane(input, 10, 2, 100, output);
  if (!same_bits(output[6], 126.84827f) || !same_bits(output[12], -67.76889f)) {
    fprintf(stderr, "Kestravane: got %.9g %.9g\n", output[6], output[12]);
    ++failures;
  }

  if (failures == 0) printf("kestravane C API: ok\n");
  return failures != 0;
}
