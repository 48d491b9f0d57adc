// Whether a file runs newest first: the first two rows' keys read as times
// (see dates.h) and the second is earlier than the first. The filter runs
// in the file's order whatever this finds; the tool warns and names the two
// keys.
#ifndef KESTRAVANE_TEXT_ORDER_H
#define KESTRAVANE_TEXT_ORDER_H

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "controls.h"

namespace kestravane::tool {

class OrderCheck {
 public:
  // Every row's keys, in the file's order; only the first two are looked at.
  void note(std::span<const std::string_view> keys) {
    if (rows_ < 2) note_first(keys);
    ++rows_;
  }
  // Whether the next row's keys would be looked at.
  bool needs_more() const { return rows_ < 2; }
  bool newest_first() const { return newest_first_; }
  // The two keys, "<first>, then <second>", when newest first.
  const std::string& example() const { return example_; }

 private:
  void note_first(std::span<const std::string_view> keys);

  uint64_t rows_ = 0;
  int64_t first_time_ = -1;
  bool newest_first_ = false;
  std::string first_key_, example_;
};

// What to tell the user of a newest-first file filtered in the file's
// order, naming the control that reverses it.
std::string newest_first_warning(const OrderCheck& order, const Controls& controls);

}  // namespace kestravane::tool

#endif
