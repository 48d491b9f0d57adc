// Where rows are formatted: a buffer that an output (a file, standard
// output, the page's memory) writes out or grows when it is full.
#ifndef KESTRAVANE_TEXT_ROW_OUTPUT_H
#define KESTRAVANE_TEXT_ROW_OUTPUT_H

#include <cstddef>
#include <string_view>

namespace kestravane::tool {

// Where rows are formatted: room for n bytes at the end of a buffer, then
// the number of them used. Rows are small and many, so the room at hand is
// checked inline; only making more (writing out the buffer, or growing it)
// is the output's own.
class RowOutput {
 public:
  virtual ~RowOutput() = default;
  // nullptr once a write has failed.
  char* room(size_t n) { return static_cast<size_t>(end_ - next_) >= n ? next_ : make_room(n); }
  bool wrote(size_t n) {
    next_ += n;
    return true;
  }
  bool write(std::string_view bytes) {
    char* p = room(bytes.size());
    if (!p) return false;
    for (char c : bytes) *p++ = c;
    return wrote(bytes.size());
  }

 protected:
  // Room for n bytes from next_ (end_ - next_ >= n after), or nullptr.
  virtual char* make_room(size_t n) = 0;
  char* next_ = nullptr;  // the first unused byte of the buffer
  char* end_ = nullptr;   // the buffer's end
};

}  // namespace kestravane::tool

#endif
