/*
 * Compares the first two rows' times, and words the warning for when the second is earlier.
 */
#include "order.h"

#include "dates.h"

namespace kestravane::tool {

void OrderCheck::note_first(std::span<const std::string_view> keys) {
  const int64_t t = key_time(keys);
  std::string joined;
  for (std::string_view k : keys) (joined += joined.empty() ? "" : " ") += k;
  if (rows_ == 0) {
    first_time_ = t;
    first_key_ = joined;
  } else if (t >= 0 && first_time_ >= 0 && t < first_time_) {
    // Times 200 then 100 get here; equal times, or a negative one on either row, leave the flag
    // false.
    newest_first_ = true;
    example_ = first_key_ + ", then " + joined;
  }
}

std::string newest_first_warning(const OrderCheck& order, const Controls& controls) {
  return "the rows run newest first (" + order.example() + "); the filter runs in the file's order, " +
         controls.reverse + " runs it oldest first";
}

}  // namespace kestravane::tool
