// The shortest decimal that reads back to the same single-precision value,
// written exactly as std::to_chars(first, last, value) writes it, in less
// time: the digits come from the Dragonbox algorithm (fmt's implementation),
// which gives the shortest correctly rounded digits as Ryu does; the layout
// is to_chars': fixed notation, unless scientific (d.ddde+XX) is shorter.
// NaNs and infinities are left to to_chars.
#ifndef KESTRAVANE_TEXT_SHORTEST_H
#define KESTRAVANE_TEXT_SHORTEST_H

#include <cstddef>

#include "reader.h"

namespace kestravane::tool {

// Writes at most 16 characters at p, and may store up to 32 bytes there;
// returns the end.
char* put_shortest(char* p, float value);

// The values' shortest forms, each as put_shortest() writes it, separated
// by commas: at most 17 count characters, and up to 32 bytes stored past
// the end. Several values are found side by side where the processor has
// the vector instructions for it.
char* put_shortest_list(char* p, const float* values, size_t count);

// The same for a value read from a plain decimal (see reader.h), written
// from its digits where that gives the same characters: a decimal of at most
// 6 significant digits is the shortest form of the float it reads as (two
// such decimals are never the same float), which to_chars writes in fixed
// notation unless scientific is shorter, without leading or trailing zeros.
char* put_shortest(char* p, float value, const Decimal& written);

}  // namespace kestravane::tool

#endif
