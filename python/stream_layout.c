/*
 * Prints the stream structs' layout as the C compiler lays them out (size
 * and each field's offset, in bytes) as one JSON object. The build writes it
 * beside the Python package, whose tests check their ctypes declarations of
 * the same structs against it.
 */
#include <stddef.h>
#include <stdio.h>

#include "kestravane_series.h"

#define FIELD(type, field) printf("%s\"%s\": %u", first ? "" : ", ", #field, \
                                  (unsigned)offsetof(type, field)), first = 0

int main(void) {
  int first = 1;
  printf("{\"kestravane_recursion_\": {\"size\": %u, \"offsets\": {",
         (unsigned)sizeof(kestravane_recursion_));
  FIELD(kestravane_recursion_, y1_);
  FIELD(kestravane_recursion_, gain_);
  FIELD(kestravane_recursion_, previous_weight_);
  FIELD(kestravane_recursion_, before_weight_);
  FIELD(kestravane_recursion_, y2_);
  first = 1;
  printf("}},\n \"kestravane_high_pass_stream\": {\"size\": %u, \"offsets\": {",
         (unsigned)sizeof(kestravane_high_pass_stream));
  FIELD(kestravane_high_pass_stream, filter_);
  FIELD(kestravane_high_pass_stream, x1_);
  FIELD(kestravane_high_pass_stream, x2_);
  FIELD(kestravane_high_pass_stream, bars_);
  first = 1;
  printf("}},\n \"kestravane_oscillator_stream\": {\"size\": %u, \"offsets\": {",
         (unsigned)sizeof(kestravane_oscillator_stream));
  FIELD(kestravane_oscillator_stream, long_);
  FIELD(kestravane_oscillator_stream, short_);
  FIELD(kestravane_oscillator_stream, sum_of_squares_);
  FIELD(kestravane_oscillator_stream, mean_square_);
  FIELD(kestravane_oscillator_stream, x1_);
  FIELD(kestravane_oscillator_stream, x2_);
  FIELD(kestravane_oscillator_stream, bars_);
  FIELD(kestravane_oscillator_stream, head_);
  printf("}}}\n");
  return 0;
}
