// Deterministic test series. The generator is a fixed integer mix (splitmix64),
// so a seed gives the same series on every platform and standard library.
#ifndef KESTRAVANE_TESTS_SERIES_H
#define KESTRAVANE_TESTS_SERIES_H

#include <cstdint>
#include <vector>

namespace kestravane::test {

class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1), 53 random bits.
  double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
  // Uniform integer in [lo, hi].
  int64_t between(int64_t lo, int64_t hi) {
    return lo + static_cast<int64_t>(next() % static_cast<uint64_t>(hi - lo + 1));
  }

 private:
  uint64_t state_;
};

// A price-like random walk around `level` with steps of about `step`.
inline std::vector<float> random_walk(uint64_t seed, size_t count, double level = 100.0,
                                      double step = 1.0) {
  Random random(seed);
  std::vector<float> x(count);
  double value = level;
  for (auto& v : x) {
    value += (random.unit() - 0.5) * 2.0 * step;
    v = static_cast<float>(value);
  }
  return x;
}

inline std::vector<float> impulse(size_t count, size_t at, float height = 1.0f) {
  std::vector<float> x(count, 0.0f);
  if (at < count) x[at] = height;
  return x;
}

}  // namespace kestravane::test

#endif
