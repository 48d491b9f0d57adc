// The parts of put_shortest() that its vector form shares, and the vector
// form itself, where the processor may have the instructions for it.
#ifndef KESTRAVANE_TEXT_SHORTEST_DIGITS_H
#define KESTRAVANE_TEXT_SHORTEST_DIGITS_H

#include <cstddef>
#include <cstdint>

namespace kestravane::tool {

// Whether a float's bits without the sign are zero, infinity or NaN.
inline bool special(uint32_t magnitude) { return magnitude - 1 >= 0x7F7FFFFFu; }
// Zero, infinity or NaN as to_chars writes them.
char* put_special(char* p, float value);
// The text of a finite nonzero |value| = 0.d1...dk 10^point: d1 is first,
// d2 to d9 the bytes of rest as characters, zeros after the k-th digit.
// Stores up to 16 bytes past the text's end.
char* put_digits(char* p, float value, char first, uint64_t rest, int k, int point);

#if defined(__x86_64__) || defined(__i386__)
namespace avx2 {
// Whether the processor and the system have AVX2, found once.
bool usable();
// put_shortest_list() for a processor that has AVX2.
char* put_shortest_list(char* p, const float* values, size_t count);
}  // namespace avx2
#endif

}  // namespace kestravane::tool

#endif
