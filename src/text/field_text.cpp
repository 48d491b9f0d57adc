/*
 * Trims and compares field text and quotes it for messages, working byte by byte on ASCII ranges.
 */
#include "field_text.h"

#include <algorithm>
#include <cstdio>

namespace kestravane::tool {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool same_text(std::string_view a, std::string_view b) {
  // The sizes must match first, since std::equal reads as many bytes of b as a has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string shown(std::string_view text) {
  std::string out = "'";
  size_t n = 0;
  // Unsigned, so that byte 0xE9 prints as \xe9 and not sign-extended.
  for (unsigned char c : text) {
    // Counts input bytes, not output: 40 escaped ones give 160 characters.
    if (++n > 40) {
      out += "...";
      break;
    }
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out + "'";
}

}  // namespace kestravane::tool
