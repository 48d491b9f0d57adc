// The tool's quick paths for numbers against the standard library's, which
// define the tool's output: reading (plain decimals against from_chars) and
// writing (the shortest decimals against to_chars, from the value and from
// the text it was read from), the reader's quickest lines, whose text a
// table copies as it stands, and the key tables of --by, whose short keys
// are told apart by words read in overlapping loads.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "key_table.h"
#include "reader.h"
#include "shortest.h"

namespace {

using kestravane::tool::parse_value;
using kestravane::tool::put_shortest;
using kestravane::tool::put_shortest_list;

std::string standard(float v) {
  char text[64];
  return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

// Decimals as people and programs write them: signs, leading and trailing
// zeros, points anywhere, up to 9 digits, and some in exponent form.
std::string random_decimal(std::mt19937_64& random) {
  std::string s;
  if (random() % 4 == 0) s += '-';
  const int digits = 1 + static_cast<int>(random() % 9);
  const int point = static_cast<int>(random() % (digits + 2)) - 1;
  if (random() % 8 == 0) s += "00";
  for (int i = 0; i < digits; ++i) {
    if (i == point) s += '.';
    s += static_cast<char>('0' + random() % 10);
  }
  if (point == digits) s += '.';
  if (random() % 16 == 0) s += "e" + std::to_string(static_cast<int>(random() % 20) - 10);
  return s;
}

TEST(ToolText, PlainDecimalsReadAsFromChars) {
  std::mt19937_64 random(1);
  const char* const table[] = {"0", "-0", "0.", ".5", "-.5", "5.", "100.10", "0.0000001", "9999999",
                               "16777217", "16777216", "1677721.7", "0.1234567", "1234567.", "00012.5",
                               "1e5", "-1.25e-3", "-1234567.", "0.05", "181.18", "0.5", "10.01"};
  const int listed = sizeof table / sizeof table[0];
  for (int i = 0; i < 2000000; ++i) {
    const std::string text = i < listed ? table[i] : random_decimal(random);
    float quick = 0, reference = 0;
    std::string problem;
    kestravane::tool::Decimal written;
    ASSERT_TRUE(parse_value(text, quick, problem, &written)) << text << ": " << problem;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), reference);
    ASSERT_EQ(result.ec, std::errc()) << text;
    uint32_t a, b;
    std::memcpy(&a, &quick, 4);
    std::memcpy(&b, &reference, 4);
    ASSERT_EQ(a, b) << text;
    char text_out[64];
    ASSERT_EQ(std::string(text_out, put_shortest(text_out, quick, written)), standard(reference)) << text;
  }
}

// Every 251st bit pattern (17 million floats of every exponent, NaNs and
// infinities included); every float was checked once in a longer run.
TEST(ToolText, ShortestIsToChars) {
  for (uint64_t bits = 0; bits < (uint64_t{1} << 32); bits += 251) {
    const uint32_t b = static_cast<uint32_t>(bits);
    float v;
    std::memcpy(&v, &b, 4);
    char written[64];
    ASSERT_EQ(std::string(written, put_shortest(written, v)), standard(v)) << std::hex << b;
  }
}

// Lists (a sweep row's results) are written eight values at a time where
// the processor allows: every 251st bit pattern again, in lists of 1 to 19
// values (partial, whole and several blocks), each the values' to_chars
// texts joined by commas, in a buffer of exactly the room the list may
// use (so that the address sanitizer sees a store past it). Every float
// was checked once, in lists of 8, in a longer run.
TEST(ToolText, ShortestListIsToChars) {
  uint64_t bits = 0;
  for (size_t count = 1; bits < (uint64_t{1} << 32); count = count % 19 + 1) {
    std::vector<float> values;
    std::string expected;
    for (size_t i = 0; i < count; ++i, bits += 251) {
      const auto b = static_cast<uint32_t>(bits);
      float v;
      std::memcpy(&v, &b, 4);
      values.push_back(v);
      expected += (i ? "," : "") + standard(v);
    }
    std::vector<char> room(17 * count + 32);
    ASSERT_EQ(std::string(room.data(), put_shortest_list(room.data(), values.data(), count)), expected)
        << std::hex << bits;
  }
}

// A CSV of random decimals, read in one chunk (so that most lines take the
// reader's quickest path) and one byte at a time (so that none does): the
// same values either way, each row's written form gives to_chars' text
// back, and a row's text, where the reader gives one, is its fields as they
// stand.
TEST(ToolText, QuickLinesAreTheRowsAsWritten) {
  struct Rows : kestravane::tool::RowSink {
    std::vector<uint32_t> bits;
    size_t with_text = 0;
    bool columns(const kestravane::tool::Columns&) override { return true; }
    bool row(const kestravane::tool::Row& row) override {
      uint32_t b;
      std::memcpy(&b, &row.value, 4);
      bits.push_back(b);
      char out[64];
      const std::string shortest = standard(row.value);
      EXPECT_EQ(std::string(out, put_shortest(out, row.value, row.written)), shortest);
      EXPECT_EQ(row.fields.size(), 2u);
      EXPECT_EQ(row.keys.size(), 1u);
      if (!row.text.empty()) {
        ++with_text;
        EXPECT_EQ(row.text, std::string(row.fields[0]) + "," + std::string(row.fields[1]));
      }
      return true;
    }
  };
  std::mt19937_64 random(2);
  std::string csv = "time,close\n";
  for (int i = 0; i < 200000; ++i) {
    std::string value = random_decimal(random);
    if (value.find('e') != std::string::npos) value = "1.5";  // the reader reads exponents too; not here
    csv += std::to_string(i) + "," + value + "\n";
  }
  Rows whole, bytes;
  kestravane::tool::SeriesReader one_chunk("", false, whole), byte_by_byte("", false, bytes);
  ASSERT_TRUE(one_chunk.feed(csv) && one_chunk.finish()) << one_chunk.error();
  for (char c : csv) ASSERT_TRUE(byte_by_byte.feed(std::string_view(&c, 1)));
  ASSERT_TRUE(byte_by_byte.finish());
  EXPECT_EQ(whole.bits, bytes.bits);
  EXPECT_EQ(bytes.with_text, 0u);
  EXPECT_GT(whole.with_text, 20000u);  // the quickest path was taken, and copied
}

}  // namespace

namespace {

// Keys of every length from 0 to 40, each with every byte changed in turn
// (to a zero byte too, which a zero-padded word would hide were the length
// not compared), and each of its prefixes: keys that differ in one byte
// anywhere, in length alone, or not at all (repeated).
std::vector<std::string> near_keys() {
  std::mt19937_64 random(11);
  std::vector<std::string> keys;
  for (size_t n = 0; n <= 40; ++n) {
    std::string key;
    for (size_t i = 0; i < n; ++i) key += static_cast<char>(random() % 3 == 0 ? '\xff' : 'A' + random() % 4);
    keys.push_back(key);
    for (size_t i = 0; i < n; ++i) {
      std::string changed = key;
      changed[i] = changed[i] == '\0' ? 'z' : '\0';
      keys.push_back(changed);
    }
    for (size_t i = 0; i < n; ++i) keys.push_back(key.substr(0, i));
  }
  return keys;
}

TEST(ToolText, KeyTablesTellEveryKeyApart) {
  const std::vector<std::string> keys = near_keys();
  std::map<std::string, size_t> expected;
  for (const std::string& k : keys) expected.emplace(k, expected.size());
  // One table, numbering in order; a key is found again, after the table
  // has grown, as the number it got. The table tries first the key that
  // followed the last one the time before: the second pass comes in the
  // same order (every guess right), the third takes every other key and the
  // fourth runs backwards, so that the guess is a near key of the one that
  // comes (a byte or a length apart), which must not be taken for it.
  kestravane::tool::KeyTable table;
  std::set<std::string> seen;
  auto look_up = [&](const std::string& k) {
    bool added;
    EXPECT_EQ(table.find_or_add(k, added), expected.at(k)) << k.size();
    EXPECT_EQ(added, seen.insert(k).second) << k.size();
  };
  for (int pass = 0; pass < 2; ++pass)
    for (const std::string& k : keys) look_up(k);
  for (size_t i = 0; i < keys.size(); i += 2) look_up(keys[i]);
  for (size_t i = keys.size(); i-- > 0;) look_up(keys[i]);
  // The shared table from four threads at once, each in its own order: the
  // same number for the same key on every thread, a different one for a
  // different key, and the key's text back from its number.
  kestravane::tool::SharedKeyTable shared;
  std::vector<std::vector<uint32_t>> numbers(4, std::vector<uint32_t>(keys.size()));
  std::vector<std::thread> threads;
  for (size_t t = 0; t < numbers.size(); ++t)
    threads.emplace_back([&, t] {
      std::mt19937_64 random(t);
      std::vector<size_t> order(keys.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = i;
      std::shuffle(order.begin(), order.end(), random);
      for (size_t i : order) numbers[t][i] = shared.find_or_add(keys[i]);
    });
  for (std::thread& t : threads) t.join();
  std::map<uint32_t, std::string> texts;
  for (size_t i = 0; i < keys.size(); ++i) {
    for (size_t t = 1; t < numbers.size(); ++t) EXPECT_EQ(numbers[t][i], numbers[0][i]);
    EXPECT_EQ(texts.emplace(numbers[0][i], keys[i]).first->second, keys[i]);
    EXPECT_EQ(shared.key(numbers[0][i]), keys[i]);
  }
  EXPECT_EQ(texts.size(), expected.size());
}

}  // namespace
