// Writes a CSV of n rows of time and close to standard output, fast enough
// to feed the tool 10^8 rows through a pipe without being the slower side:
// a random walk of cents from a fixed generator, times one minute apart.
//   generate_prices N
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const uint64_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000;
  std::string out = "time,close\n";
  uint64_t state = 42;
  int64_t cents = 10000;
  char text[48];
  for (uint64_t i = 0; i < n; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    cents += static_cast<int64_t>((state >> 32) % 63) - 31;  // -31 .. +31 cents
    if (cents < 100) cents = 100;
    char* p = text + sizeof text;
    *--p = '\n';
    int64_t c = cents;
    for (int d = 0; d < 2; ++d, c /= 10) *--p = static_cast<char>('0' + c % 10);
    *--p = '.';
    do *--p = static_cast<char>('0' + c % 10); while ((c /= 10) != 0);
    *--p = ',';
    uint64_t t = i;
    do *--p = static_cast<char>('0' + t % 10); while ((t /= 10) != 0);
    out.append(p, text + sizeof text);
    if (out.size() > (1u << 20)) {
      if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) return 1;
      out.clear();
    }
  }
  return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 1;
}
