// The digits of eight shortest decimals found side by side in vector
// registers, where the processor has the instructions: what
// put_shortest_list() lays out, one value at a time.
#ifndef KESTRAVANE_TEXT_SHORTEST_DIGITS_H
#define KESTRAVANE_TEXT_SHORTEST_DIGITS_H

#include <cstdint>

namespace kestravane::tool {

// Value i (finite, nonzero) is +-0.d1 d2 ... d9 10^point[i], d1 = first[i]
// and d2 to d9 the bytes of rest[i] (values 0 to 9, d2 in the lowest byte),
// the digits the shortest that read back as it, zeros after the last
// significant one.
struct ShortestDigits {
  uint32_t first[8];
  uint64_t rest[8];
  int32_t point[8];
};

#if defined(__x86_64__) || defined(__i386__)
namespace avx2 {
// Whether the processor and the system have AVX2, found once.
bool usable();
// Any eight bit patterns; lanes holding zero, infinity or NaN are
// meaningless.
void shortest_digits(const float* values, ShortestDigits& out);
}  // namespace avx2
#endif

}  // namespace kestravane::tool

#endif
