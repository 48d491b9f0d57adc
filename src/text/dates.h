// Recognising the dates and times that key a row: to tell which way a file
// runs (newest first, as exchanges' downloads do, or oldest first), and to
// label a chart's time axis.
//
// A row's time is its first key field read as a date (2024-03-15,
// 2024.03.15, 2024/03/15 or 03/15/2024), optionally followed by a time
// (10:30 or 10:30:15, after a space or a T), or by a second key field that
// is such a time (a platform's separate <DATE> and <TIME>); for the axis, a
// first key field that is a time of day alone (a day's ticks) is a time too.
// Spaces and tabs around a field are passed over. Anything else is no time,
// and nothing is said.
#ifndef KESTRAVANE_TEXT_DATES_H
#define KESTRAVANE_TEXT_DATES_H

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestravane::tool {

// The time as YYYYMMDDhhmmss, or -1 when the keys hold no date.
int64_t key_time(std::span<const std::string_view> keys);

// A row's time as a chart labels it: the date (yyyymmdd) and the time of
// day (hhmmss), each -1 where the keys have none; `from_second` when the
// time of day is the second key field, `seconds` when it was written with
// its seconds.
struct KeyTime {
  int32_t day = -1, clock = -1;
  bool from_second = false, seconds = false;
  bool known() const { return day >= 0 || clock >= 0; }
};
KeyTime axis_time(std::span<const std::string_view> keys);

// "2024-03-15", "2024-03-15 10:30", "2024-03-15 10:30:15", "10:30:15"
// (the seconds where the key has them); "" for no time.
std::string time_label(KeyTime t);

}  // namespace kestravane::tool

#endif
