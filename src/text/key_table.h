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
//
// SharedKeyTable is the same table for the readers of a --by run's chunks,
// which look keys up on several threads at once (see parallel_input.h).
#ifndef KESTRAVANE_TEXT_KEY_TABLE_H
#define KESTRAVANE_TEXT_KEY_TABLE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kestravane::tool {

inline uint64_t mix_key_word(uint64_t h, uint64_t w) {
  h = (h ^ w) * 0xBF58476D1CE4E5B9u;
  return h ^ (h >> 31);
}

inline uint64_t key_hash(std::string_view key) {
  uint64_t h = 0x9E3779B97F4A7C15u ^ key.size();
  const char* p = key.data();
  size_t n = key.size();
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = mix_key_word(h, w);
  }
  // The last bytes one by one: a memcpy of a variable length is a call.
  uint64_t w = 0;
  for (size_t i = 0; i < n; ++i) w |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  return mix_key_word(h, w);
}

inline bool same_key(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

class KeyTable {
 public:
  KeyTable() : slots_(64) {}

  // The number of the key, the keys numbered from 0 in the order they came;
  // `added` says that the key is new.
  size_t find_or_add(std::string_view key, bool& added) {
    const uint64_t h = key_hash(key);
    for (size_t i = h & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      Slot& s = slots_[i];
      if (s.number == empty) {
        added = true;
        s = {h, keys_.size()};
        keys_.emplace_back(key);
        if (2 * keys_.size() > slots_.size()) grow();
        return keys_.size() - 1;
      }
      if (s.hash == h && same_key(keys_[s.number], key)) {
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

// Keys looked up on several threads at once: each key gets an entry that
// stays where it is for the table's life. A lookup reads the slots without
// a lock and, mostly, finds its key in one; a key not found takes the lock,
// is looked for again and added. A table more than half full is copied
// into one twice its size, which lookups that start after take; the old
// ones are kept until the end for the lookups still reading them.
class SharedKeyTable {
 public:
  struct Entry {
    uint64_t hash;
    std::string key;
    // The number of the key's series, once the run has met it in the
    // file's order; kept by the one thread at a time that does that.
    size_t series = SIZE_MAX;
  };

  SharedKeyTable() { publish(64); }

  Entry& find_or_add(std::string_view key) {
    const uint64_t h = key_hash(key);
    if (Entry* e = find(*current_.load(std::memory_order_acquire), key, h)) return *e;
    const std::lock_guard<std::mutex> lock(mutex_);
    Slots& slots = *current_.load(std::memory_order_relaxed);
    if (Entry* e = find(slots, key, h)) return *e;
    Entry& e = entries_.emplace_back(Entry{h, std::string(key)});
    if (2 * entries_.size() > slots.size) {
      publish(2 * slots.size);  // with every entry, this one too
    } else {
      place(slots, &e);
    }
    return e;
  }

 private:
  struct Slots {
    explicit Slots(size_t n) : size(n), slot(new std::atomic<Entry*>[n]) {
      for (size_t i = 0; i < n; ++i) slot[i].store(nullptr, std::memory_order_relaxed);
    }
    size_t size;  // a power of two
    std::unique_ptr<std::atomic<Entry*>[]> slot;
  };

  static Entry* find(const Slots& slots, std::string_view key, uint64_t h) {
    for (size_t i = h & (slots.size - 1);; i = (i + 1) & (slots.size - 1)) {
      Entry* e = slots.slot[i].load(std::memory_order_acquire);
      if (!e) return nullptr;
      if (e->hash == h && same_key(e->key, key)) return e;
    }
  }
  static void place(Slots& slots, Entry* e) {
    size_t i = e->hash & (slots.size - 1);
    while (slots.slot[i].load(std::memory_order_relaxed)) i = (i + 1) & (slots.size - 1);
    slots.slot[i].store(e, std::memory_order_release);
  }
  // Under the lock (or before any lookup).
  void publish(size_t size) {
    auto slots = std::make_unique<Slots>(size);
    for (Entry& e : entries_) place(*slots, &e);
    current_.store(slots.get(), std::memory_order_release);
    tables_.push_back(std::move(slots));
  }

  std::mutex mutex_;
  std::deque<Entry> entries_;  // (a deque's entries stay where they are as it grows)
  std::vector<std::unique_ptr<Slots>> tables_;
  std::atomic<Slots*> current_{nullptr};
};

}  // namespace kestravane::tool

#endif
