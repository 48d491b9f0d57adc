/* The layout of the stream structs in kestravane_series.h as this compiler
 * makes it, for the bindings that declare the structs again (C#, ctypes) to
 * be checked against. One line per struct and per field:
 *   STRUCT - 0 SIZE
 *   STRUCT FIELD OFFSET SIZE
 * with the header's own names. */
#include <stddef.h>
#include <stdio.h>

#include "kestravane_series.h"

/* (unsigned long) and %lu: the Windows C library's printf may not know %zu. */
#define STRUCT(type) printf("%s - 0 %lu\n", #type, (unsigned long)sizeof(type))
#define FIELD(type, field)                                                     \
  printf("%s %s %lu %lu\n", #type, #field, (unsigned long)offsetof(type, field), \
         (unsigned long)sizeof(((type *)0)->field))

int main(void) {
  STRUCT(kestravane_recursion_);
  FIELD(kestravane_recursion_, y1_);
  FIELD(kestravane_recursion_, gain_);
  FIELD(kestravane_recursion_, previous_weight_);
  FIELD(kestravane_recursion_, before_weight_);
  FIELD(kestravane_recursion_, y2_);

  STRUCT(kestravane_high_pass_stream);
  FIELD(kestravane_high_pass_stream, filter_);
  FIELD(kestravane_high_pass_stream, x1_);
  FIELD(kestravane_high_pass_stream, x2_);
  FIELD(kestravane_high_pass_stream, bars_);

  STRUCT(kestravane_oscillator_stream);
  FIELD(kestravane_oscillator_stream, long_);
  FIELD(kestravane_oscillator_stream, short_);
  FIELD(kestravane_oscillator_stream, sum_of_squares_);
  FIELD(kestravane_oscillator_stream, mean_square_);
  FIELD(kestravane_oscillator_stream, x1_);
  FIELD(kestravane_oscillator_stream, x2_);
  FIELD(kestravane_oscillator_stream, bars_);
  FIELD(kestravane_oscillator_stream, head_);
  return 0;
}
