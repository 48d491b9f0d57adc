/*
 * Scans a row's key fields for a date and a time of day and packs each into a decimal integer. The
 * small scanners share a cursor, `at`, and each moves it past what it accepted, so they chain with
 * || and stop at the first mismatch. axis_time combines them into a KeyTime, key_time folds that
 * into one number that sorts by time, and time_label splits the integers again by division and
 * remainder.
 */
#include "dates.h"

#include <cstdio>

#include "field_text.h"

namespace kestravane::tool {
namespace {

// Reads `digits` decimal digits at text[at], advancing `at`.
bool number(std::string_view text, size_t& at, int digits, int& value) {
  value = 0;
  // On failure `at` stays at the offending character, so a caller that tries another form must
  // reset it.
  for (int i = 0; i < digits; ++i, ++at) {
    if (at >= text.size() || text[at] < '0' || text[at] > '9') return false;
    value = value * 10 + (text[at] - '0');
  }
  return true;
}

bool separator(std::string_view text, size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

// hh:mm or hh:mm:ss from `at` to the end, as hhmmss.
bool time_of_day(std::string_view text, size_t at, int64_t& hhmmss) {
  int h, m, s = 0;
  if (!number(text, at, 2, h) || !separator(text, at, ':') || !number(text, at, 2, m)) return false;
  if (at < text.size() && (!separator(text, at, ':') || !number(text, at, 2, s))) return false;
  // The whole text must be used up, so "10:30x" is refused; second 60 leaves room for a leap
  // second.
  if (at != text.size() || h > 23 || m > 59 || s > 60) return false;
  hhmmss = h * 10000 + m * 100 + s;
  return true;
}

// A date at the start of `text` as yyyymmdd; `at` is left after it.
bool date(std::string_view text, size_t& at, int64_t& yyyymmdd) {
  int y, m, d;
  at = 0;
  if (number(text, at, 4, y)) {
    const char c = at < text.size() ? text[at] : '\0';
    // The second separator must equal the first: "2024-03/15" is no date.
    if ((c != '-' && c != '.' && c != '/') || !separator(text, at, c) || !number(text, at, 2, m) ||
        !separator(text, at, c) || !number(text, at, 2, d))
      return false;
  } else {
    // "03/15/2024" fails the four-digit year at its first slash, leaving `at` at 2.
    at = 0;
    if (!number(text, at, 2, m) || !separator(text, at, '/') || !number(text, at, 2, d) ||
        !separator(text, at, '/') || !number(text, at, 4, y))
      return false;
  }
  if (m < 1 || m > 12 || d < 1 || d > 31) return false;
  yyyymmdd = int64_t{y} * 10000 + m * 100 + d;
  return true;
}

}  // namespace

KeyTime axis_time(std::span<const std::string_view> keys) {
  KeyTime t;
  if (keys.empty()) return t;
  const std::string_view first = trim(keys[0]);
  size_t at;
  int64_t day, clock;
  // Whether the time of day was written with its seconds (hh:mm:ss).
  auto with_seconds = [](std::string_view text, size_t from) { return text.size() - from == 8; };
  if (!date(first, at, day)) {
    if (time_of_day(first, 0, clock)) t.clock = static_cast<int32_t>(clock), t.seconds = with_seconds(first, 0);
    return t;
  }
  if (at < first.size()) {
    // Anything but a time after the date makes the whole key unknown, as `day` is stored only at
    // the end.
    if ((first[at] != ' ' && first[at] != 'T') || !time_of_day(first, at + 1, clock)) return t;
    t.clock = static_cast<int32_t>(clock);
    t.seconds = with_seconds(first, at + 1);
  } else if (keys.size() > 1 && time_of_day(trim(keys[1]), 0, clock)) {
    t.clock = static_cast<int32_t>(clock);
    t.seconds = with_seconds(trim(keys[1]), 0);
    t.from_second = true;
  }
  t.day = static_cast<int32_t>(day);
  return t;
}

int64_t key_time(std::span<const std::string_view> keys) {
  const KeyTime t = axis_time(keys);
  if (t.day < 0) return -1;
  // A date alone counts as midnight; 2024-03-15 10:30 gives 20240315103000, which needs 64 bits.
  return int64_t{t.day} * 1000000 + (t.clock < 0 ? 0 : t.clock);
}

std::string time_label(KeyTime t) {
  char text[32];
  int n = 0;
  if (t.day >= 0)
    n = std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.day / 10000, t.day / 100 % 100, t.day % 100);
  if (t.clock >= 0) {
    // `n` is both the write offset and the sign that a date precedes, which calls for the space.
    n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "%s%02d:%02d", n ? " " : "",
                       t.clock / 10000, t.clock / 100 % 100);
    if (t.seconds) std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ":%02d", t.clock % 100);
  }
  return n == 0 ? std::string() : std::string(text);
}

}  // namespace kestravane::tool
