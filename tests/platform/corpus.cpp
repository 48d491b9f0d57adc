// The shared corpus of calls that every platform's build must reproduce
// byte for byte (format: tests/platform/corpus_format.h).
//
//   corpus write FILE              generate the calls and this build's outputs
//   corpus compare CORPUS OUTPUTS  compare a host's outputs with them (NaN as
//                                  NaN); prints "N passed, M failed"
//
// The calls: random walks, impulses, cycles, huge, tiny and subnormal values,
// NaN and infinity at chosen indices, short and long series; periods 0, 1,
// small, large, negative and the extremes; ratios 1, 0 and negative, and long
// periods outside the 32-bit range.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "corpus_format.h"
#include "kestravane.h"

namespace {

// Generates test calls, runs them through the linked exports and stores inputs with results, or
// checks another host's results against such a file. In write mode, series() feeds calls(), which
// pairs each series with each setting, and write() runs and saves one Call after another. In
// compare mode both files are read in step, one call at a time, so their call counts and lengths
// must agree. The exit status is 0 for success, 1 for differing values and 2 for usage or file
// errors.
struct Call {
  uint32_t which;
  int32_t first, second, count;
  std::vector<float> input;
};

// Each draw advances this one state from a fixed seed, so adding or reordering series that use
// uniform() changes the values of those built after them.
uint64_t state = 0x6b657374;
// A linear congruential step that wraps modulo 2^64. The top 53 bits fit a double exactly, so
// scaling by 2^-53 gives a value from 0 up to but not including 1.
double uniform() {
  state = state * 6364136223846793005u + 1442695040888963407u;
  return static_cast<double>(state >> 11) * 0x1p-53;
}

std::vector<std::vector<float>> series() {
  std::vector<std::vector<float>> out;
  for (size_t n : {0, 1, 2, 3, 4, 5, 6, 10, 50, 99, 100, 101, 250, 1000, 20000}) {
    std::vector<float> walk(n);
    double v = 100.0;
    for (float& x : walk) x = static_cast<float>(v += uniform() - 0.5);
    out.push_back(walk);
  }
  std::vector<float> impulse(300, 0.0f);
  impulse[6] = 1.0f;
  out.push_back(impulse);
  std::vector<float> cycles(600);
  for (size_t i = 0; i < cycles.size(); ++i)
    cycles[i] = static_cast<float>(50 + 3 * std::sin(i * 0.31) + std::sin(i * 1.7));
  out.push_back(cycles);
  std::vector<float> alternating(200);
  for (size_t i = 0; i < alternating.size(); ++i) alternating[i] = i % 2 ? -1.0f : 1.0f;
  out.push_back(alternating);
  for (double scale : {1e38, 1e-30, 1e-41}) {  // huge, tiny, subnormal
    std::vector<float> s(300);
    // The product is formed in double and narrowed once. Scale 1e38 stays within 5e37, below the
    // float maximum, while 1e-41 lands below the smallest normal float, about 1.2e-38.
    for (float& x : s) x = static_cast<float>((uniform() - 0.5) * scale);
    out.push_back(s);
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (auto [at, value] : {std::pair{2, nan}, {50, nan}, {150, nan}, {3, inf}, {120, -inf}, {60, 3e38f}}) {
    // Index 12 depends on the order of the lengths in the first loop. The length must also stay
    // above 150, the highest index that gets replaced here.
    std::vector<float> s = out[12];  // the walk of 250
    s[static_cast<size_t>(at)] = value;
    out.push_back(s);
  }
  return out;
}

std::vector<Call> calls() {
  const int32_t periods[] = {0, 1, 2, 3, 5, 6, 10, 14, 20, 48, 100, 1000, 2599, 40007,
                             123456789, 2147483647, -1, -10, -2147483647 - 1};
  const int32_t settings[][2] = {{10, 2}, {10, 1}, {10, 0},   {10, -1},  {5, 4},   {1, 1},
                                 {20, 3}, {3, 50}, {100000, 100000}, {-100000, 100000},
                                 {2147483647, 2}, {0, 7}};
  std::vector<Call> out;
  // The 27 series each meet 19 periods and 12 oscillator settings, which makes 837 calls; the two
  // with a negative count below bring the total to 839.
  for (const auto& s : series()) {
    const auto n = static_cast<int32_t>(s.size());
    for (int32_t p : periods) out.push_back({KESTRAVANE_CALL_HIGH_PASS, p, 0, n, s});
    for (const auto& k : settings) out.push_back({KESTRAVANE_CALL_OSCILLATOR, k[0], k[1], n, s});
  }
  // A negative count goes with an empty input, so the file holds count -1 but n 0. This is why the
  // two are stored separately.
  out.push_back({KESTRAVANE_CALL_HIGH_PASS, 10, 0, -1, {}});
  out.push_back({KESTRAVANE_CALL_OSCILLATOR, 10, 2, -5, {}});
  return out;
}

void put32(std::FILE* f, uint32_t v) { std::fwrite(&v, 4, 1, f); }

int write(const char* path) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return std::perror(path), 2;
  const std::vector<Call> all = calls();
  std::fwrite(KESTRAVANE_CORPUS_MAGIC, 8, 1, f);
  put32(f, static_cast<uint32_t>(all.size()));
  for (const Call& c : all) {
    std::vector<float> output(c.input.size());
    if (c.which == KESTRAVANE_CALL_HIGH_PASS)
      HighPass(c.input.data(), c.first, c.count, output.data());
    else
      Kestravane(c.input.data(), c.first, c.second, c.count, output.data());
    put32(f, c.which);
    put32(f, static_cast<uint32_t>(c.first));
    put32(f, static_cast<uint32_t>(c.second));
    put32(f, static_cast<uint32_t>(c.count));
    put32(f, static_cast<uint32_t>(c.input.size()));
    // An empty vector's data() may be null, so a call without values writes only its five header
    // words.
    if (!c.input.empty()) {
      std::fwrite(c.input.data(), 4, c.input.size(), f);
      std::fwrite(output.data(), 4, output.size(), f);
    }
  }
  std::printf("wrote %zu calls to %s\n", all.size(), path);
  // fclose flushes what is still buffered, so a failure at that point has to reach the exit
  // status.
  return std::fclose(f) == 0 ? 0 : 2;
}

bool get32(std::FILE* f, uint32_t& v) { return std::fread(&v, 4, 1, f) == 1; }

int compare(const char* corpus_path, const char* outputs_path) {
  std::FILE* corpus = std::fopen(corpus_path, "rb");
  std::FILE* outputs = std::fopen(outputs_path, "rb");
  char a[8], b[8];
  uint32_t calls = 0, output_calls = 0;
  // The order matters: both handles are tested before the first read, and each magic is read
  // before it is compared.
  if (!corpus || !outputs || std::fread(a, 8, 1, corpus) != 1 || std::fread(b, 8, 1, outputs) != 1 ||
      std::memcmp(a, KESTRAVANE_CORPUS_MAGIC, 8) || std::memcmp(b, KESTRAVANE_OUTPUT_MAGIC, 8) ||
      !get32(corpus, calls) || !get32(outputs, output_calls) || calls != output_calls) {
    std::fprintf(stderr, "corpus: cannot read %s and %s as a corpus and its outputs\n", corpus_path, outputs_path);
    return 2;
  }
  uint32_t passed = 0, failed = 0;
  for (uint32_t i = 0; i < calls; ++i) {
    uint32_t which, first, second, count, n, m;
    // The output file repeats each length, and m must equal n. Otherwise the reads that follow
    // would take one call's values for another's.
    if (!get32(corpus, which) || !get32(corpus, first) || !get32(corpus, second) || !get32(corpus, count) ||
        !get32(corpus, n) || !get32(outputs, m) || m != n) {
      std::fprintf(stderr, "corpus: call %u is truncated or of another length\n", i);
      return 2;
    }
    std::vector<float> input(n), want(n), got(n);
    if (n && (std::fread(input.data(), 4, n, corpus) != n || std::fread(want.data(), 4, n, corpus) != n ||
        std::fread(got.data(), 4, n, outputs) != n)) {
      std::fprintf(stderr, "corpus: call %u is truncated\n", i);
      return 2;
    }
    size_t differ = 0, first_index = 0;
    for (size_t k = 0; k < n; ++k) {
      // Comparing bits tells +0 from -0, which == would not. The NaN clause is needed because two
      // NaNs may carry different payloads.
      const bool same = std::bit_cast<uint32_t>(got[k]) == std::bit_cast<uint32_t>(want[k]) ||
                        (std::isnan(got[k]) && std::isnan(want[k]));
      // The increment runs only for a differing value, and its old count is 0 just once, so
      // first_index keeps the earliest difference.
      if (!same && differ++ == 0) first_index = k;
    }
    if (differ == 0) {
      ++passed;
      continue;
    }
    ++failed;
    std::printf("call %u (%s %d %d, count %d): %zu values differ, first at %zu: 0x%08x, want 0x%08x\n", i,
                which == KESTRAVANE_CALL_HIGH_PASS ? "HighPass" : "Kestravane", static_cast<int32_t>(first),
                static_cast<int32_t>(second), static_cast<int32_t>(count), differ, first_index,
                std::bit_cast<uint32_t>(got[first_index]), std::bit_cast<uint32_t>(want[first_index]));
  }
  std::printf("%u passed, %u failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "write") == 0) return write(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "compare") == 0) return compare(argv[2], argv[3]);
  std::fprintf(stderr, "usage: corpus write FILE | corpus compare CORPUS OUTPUTS\n");
  return 2;
}
