// The series of a file with many (--by), found by their keys: an
// open-addressed table, a power of two in size and at most half full,
// probed in order from a key's hash. A lookup costs a hash of the key's
// bytes and, mostly, one slot and one comparison; the standard
// unordered_map's division by a prime and its chained nodes cost several
// times that per row.
//
// A key is read as its length and a word (KeyWord): a key of at most 8
// bytes (a symbol) is its bytes, zero-padded, read in a few loads that may
// overlap, so that a slot that holds them tells the key without a look at
// its text; a longer key's word is its hash, and its text is compared. The
// hash mixes words in with a multiplication and a shift each; a poor
// spread only costs probes, never a wrong answer.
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
#include <string>
#include <string_view>
#include <vector>

namespace kestravane::tool {

struct KeyWord {
  static constexpr size_t short_key = 8;

  explicit KeyWord(std::string_view key) : size(static_cast<uint32_t>(key.size())) {
    const char* p = key.data();
    const size_t n = key.size();
    if (n > short_key) {
      uint64_t h = 0x9E3779B97F4A7C15u ^ n;
      for (size_t i = 0; i + 8 <= n; i += 8) h = mix(h, load64(p + i));
      // The last word overlaps the one before: the same bytes are mixed in
      // twice, which only a hash does.
      word = mix(h, load64(p + n - 8));
    } else if (n >= 4) {
      // The two loads overlap where n < 8, on the same bytes.
      word = uint64_t{load32(p)} | uint64_t{load32(p + n - 4)} << (8 * (n - 4));
    } else {
      word = n == 0 ? 0
                    : uint64_t{byte(p[0])} | uint64_t{byte(p[n / 2])} << (8 * (n / 2)) |
                          uint64_t{byte(p[n - 1])} << (8 * (n - 1));
    }
  }

  bool is_short() const { return size <= short_key; }
  uint64_t hash() const { return mix(0x9E3779B97F4A7C15u ^ size, word); }
  bool operator==(const KeyWord& o) const { return word == o.word && size == o.size; }

  uint64_t word;
  // (A key is a record's fields, far below 4 GiB.)
  uint32_t size;

 private:
  static uint64_t mix(uint64_t h, uint64_t w) {
    h = (h ^ w) * 0xBF58476D1CE4E5B9u;
    return h ^ (h >> 31);
  }
  static uint64_t load64(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  }
  static uint32_t load32(const char* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
  }
  static unsigned char byte(char c) { return static_cast<unsigned char>(c); }
};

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
  //
  // Rows of many series mostly come in a repeating order (a screener's file:
  // every symbol at one time, then every symbol at the next), so the key
  // that followed the last key the time before is tried first: one
  // comparison, no hash and no probe, where the guess is right.
  size_t find_or_add(std::string_view key, bool& added) {
    const KeyWord packed(key);
    if (last_ != empty) {
      const uint32_t guess = next_[last_];
      if (guess != empty && words_[guess] == packed && (packed.is_short() || same_key(keys_[guess], key))) {
        added = false;
        return last_ = guess;
      }
    }
    bool found_added = false;
    const uint32_t n = probe(key, packed, found_added);
    added = found_added;
    if (last_ != empty) next_[last_] = n;
    return last_ = n;
  }

 private:
  uint32_t probe(std::string_view key, const KeyWord& packed, bool& added) {
    const uint64_t h = packed.hash();
    for (size_t i = h & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      Slot& s = slots_[i];
      if (s.number == empty) {
        added = true;
        const uint32_t n = static_cast<uint32_t>(keys_.size());
        s = {packed.word, packed.size, n};
        keys_.emplace_back(packed.is_short() ? std::string() : std::string(key));
        words_.push_back(packed);
        next_.push_back(empty);
        if (2 * keys_.size() > slots_.size()) grow();
        return n;
      }
      if (s.word == packed.word && s.size == packed.size && (packed.is_short() || same_key(keys_[s.number], key))) {
        added = false;
        return s.number;
      }
    }
  }

  // Slots of 16 bytes, four to a cache line: the number in the word's
  // padding. (More than 4 billion keys would take far more memory than
  // their numbers' 32 bits.)
  static constexpr uint32_t empty = UINT32_MAX;
  struct Slot {
    uint64_t word = 0;
    uint32_t size = 0, number = empty;
    KeyWord key() const {
      KeyWord k{std::string_view()};
      k.word = word;
      k.size = size;
      return k;
    }
  };

  void grow() {
    std::vector<Slot> old(2 * slots_.size());
    old.swap(slots_);
    for (const Slot& s : old) {
      if (s.number == empty) continue;
      size_t i = s.key().hash() & (slots_.size() - 1);
      while (slots_[i].number != empty) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;
  std::vector<std::string> keys_;  // the long ones' texts (a short one is in its slot)
  std::vector<KeyWord> words_;     // by number
  std::vector<uint32_t> next_;     // by number: the key that came after it last time
  uint32_t last_ = empty;          // the last key found or added
};

// The shared table's lock, for its rare additions: a flag spun on. (MinGW's
// C++ library has no std::mutex in its win32 thread model, which the
// Windows builds use; a key is added once, mostly in well under a
// microsecond (the table's growth, rarer, places every key anew), and
// lookups never take the lock.)
class AddLock {
 public:
  void lock() {
    while (taken_.exchange(true, std::memory_order_acquire))
      while (taken_.load(std::memory_order_relaxed)) {
      }
  }
  void unlock() { taken_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> taken_{false};
};

class AddLockHeld {
 public:
  explicit AddLockHeld(AddLock& lock) : lock_(lock) { lock_.lock(); }
  ~AddLockHeld() { lock_.unlock(); }
  AddLockHeld(const AddLockHeld&) = delete;
  AddLockHeld& operator=(const AddLockHeld&) = delete;

 private:
  AddLock& lock_;
};

// Keys looked up on several threads at once: each key gets a number, the
// keys numbered from 0 in the order they were added. A lookup reads the
// slots without a lock and, mostly, finds its key in one, which holds the
// key's word and number; a key not found takes the lock, is looked for
// again and added. A table more than half full is copied into one twice
// its size, which lookups that start after take; the old ones are kept
// until the end for the lookups still reading them.
class SharedKeyTable {
 public:
  SharedKeyTable() { publish(64); }

  uint32_t find_or_add(std::string_view key) {
    const KeyWord packed(key);
    const uint64_t h = packed.hash();
    uint32_t number;
    if (find(*current_.load(std::memory_order_acquire), key, packed, h, number)) return number;
    const AddLockHeld held(lock_);
    Slots& slots = *current_.load(std::memory_order_relaxed);
    if (find(slots, key, packed, h, number)) return number;
    number = static_cast<uint32_t>(keys_.size());
    keys_.emplace_back(key);
    if (2 * keys_.size() > slots.size) {
      publish(2 * slots.size);  // with every key, this one too
    } else {
      place(slots, packed, number);
    }
    return number;
  }

  // Key n's text (under the lock: keys are added meanwhile).
  std::string key(uint32_t n) {
    const AddLockHeld held(lock_);
    return keys_[n];
  }

 private:
  // A slot's word, size and number are written before its text is
  // published, and read only after it is seen.
  struct Slot {
    uint64_t word = 0;
    uint32_t size = 0, number = 0;
    std::atomic<const std::string*> text{nullptr};
  };
  struct Slots {
    explicit Slots(size_t n) : size(n), slot(new Slot[n]) {}
    size_t size;  // a power of two
    std::unique_ptr<Slot[]> slot;
  };

  static bool find(const Slots& slots, std::string_view key, const KeyWord& packed, uint64_t h, uint32_t& number) {
    for (size_t i = h & (slots.size - 1);; i = (i + 1) & (slots.size - 1)) {
      const Slot& s = slots.slot[i];
      const std::string* text = s.text.load(std::memory_order_acquire);
      if (!text) return false;
      if (s.word == packed.word && s.size == packed.size && (packed.is_short() || same_key(*text, key))) {
        number = s.number;
        return true;
      }
    }
  }
  // Under the lock (or before any lookup).
  void place(Slots& slots, const KeyWord& packed, uint32_t number) {
    size_t i = packed.hash() & (slots.size - 1);
    while (slots.slot[i].text.load(std::memory_order_relaxed)) i = (i + 1) & (slots.size - 1);
    Slot& s = slots.slot[i];
    s.word = packed.word;
    s.size = packed.size;
    s.number = number;
    s.text.store(&keys_[number], std::memory_order_release);
  }
  void publish(size_t size) {
    auto slots = std::make_unique<Slots>(size);
    for (size_t n = 0; n < keys_.size(); ++n) place(*slots, KeyWord(keys_[n]), static_cast<uint32_t>(n));
    current_.store(slots.get(), std::memory_order_release);
    tables_.push_back(std::move(slots));
  }

  AddLock lock_;
  std::deque<std::string> keys_;  // (a deque's elements stay where they are as it grows)
  std::vector<std::unique_ptr<Slots>> tables_;
  std::atomic<Slots*> current_{nullptr};
};

}  // namespace kestravane::tool

#endif
