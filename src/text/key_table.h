// The series of a file with many (--by), found by their keys: an
// open-addressed table of the keys' hashes, a power of two in size and at
// most half full, probed in order from a key's hash. A lookup costs a
// hash of the key's bytes and, mostly, one slot and one comparison; the
// standard unordered_map's division by a prime and its chained nodes cost
// several times that per row.
//
// The hash reads the key eight bytes at a time (the last word padded with
// zeros) and mixes each word in with a multiplication and a rotation; keys
// are short (symbols), and a poor spread only costs probes, never a wrong
// answer: the keys themselves are compared.
#ifndef KESTRAVANE_TEXT_KEY_TABLE_H
#define KESTRAVANE_TEXT_KEY_TABLE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace kestravane::tool {

class KeyTable {
 public:
  KeyTable() : slots_(64) {}

  // The number of the key, the keys numbered from 0 in the order they came;
  // `added` says that the key is new.
  size_t find_or_add(std::string_view key, bool& added) {
    const uint64_t h = hash(key);
    for (size_t i = h & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      Slot& s = slots_[i];
      if (s.number == empty) {
        added = true;
        s = {h, keys_.size()};
        keys_.emplace_back(key);
        if (2 * keys_.size() > slots_.size()) grow();
        return keys_.size() - 1;
      }
      if (s.hash == h && same(keys_[s.number], key)) {
        added = false;
        return s.number;
      }
    }
  }

 private:
  static constexpr size_t empty = SIZE_MAX;
  struct Slot {
    uint64_t hash = 0;
    size_t number = empty;
  };

  static uint64_t hash(std::string_view key) {
    uint64_t h = 0x9E3779B97F4A7C15u ^ key.size();
    const char* p = key.data();
    size_t n = key.size();
    for (; n >= 8; p += 8, n -= 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      h = mix(h, w);
    }
    // The last bytes one by one: a memcpy of a variable length is a call.
    uint64_t w = 0;
    for (size_t i = 0; i < n; ++i) w |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    return mix(h, w);
  }
  static bool same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
  static uint64_t mix(uint64_t h, uint64_t w) {
    h = (h ^ w) * 0xBF58476D1CE4E5B9u;
    return h ^ (h >> 31);
  }

  void grow() {
    std::vector<Slot> old(2 * slots_.size());
    old.swap(slots_);
    for (const Slot& s : old) {
      if (s.number == empty) continue;
      size_t i = s.hash & (slots_.size() - 1);
      while (slots_[i].number != empty) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;
  std::vector<std::string> keys_;
};

}  // namespace kestravane::tool

#endif
