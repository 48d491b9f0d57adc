// The width of a text as a browser sets it in the charts' font (DejaVu
// Sans, then Arial, then any sans-serif), bounded from above so that labels
// placed by these widths never overlap.
//
// Method: the printable ASCII characters take DejaVu Sans' advance widths
// (from its hmtx table, in units of 1/2048 em; the bold face's for bold
// text); kerning, which the browser applies, only brings pairs closer in
// this font (where a browser falls back to Arial, its letters are mostly
// narrower, not wider by more than 2 percent). Every
// other character counts 1.25 em, wider than the widest Latin, Greek,
// Cyrillic and CJK letters of either font (DejaVu Sans' widest, bold W, is
// 1.10 em). A tab counts as a space; a byte that continues a UTF-8 sequence
// counts nothing.
#ifndef KESTRAVANE_TEXT_TEXT_WIDTH_H
#define KESTRAVANE_TEXT_TEXT_WIDTH_H

#include <cstddef>
#include <string_view>

namespace kestravane::tool {

// The text's width in pixels at `font` pixels.
double text_width(std::string_view text, double font, bool bold = false);

// How many characters of the text, from its start, fit in `pixels` with an
// ellipsis after them, or all of them when the whole text fits.
size_t characters_within(std::string_view text, double font, bool bold, double pixels);

}  // namespace kestravane::tool

#endif
