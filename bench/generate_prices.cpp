// Writes a CSV of n rows to standard output, fast enough to feed the tool
// 10^8 rows through a pipe without being the slower side: random walks of
// cents from a fixed generator, times one minute apart.
//   generate_prices N            time,close: one series
//   generate_prices N SYMBOLS    time,symbol,close: SYMBOLS series in long
//                                format, each time's rows one per symbol
//                                (S0, S1, ...), n rows in all
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  const uint64_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000;
  const uint64_t symbols = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 0;
  std::string out = symbols ? "time,symbol,close\n" : "time,close\n";
  uint64_t state = 42;
  std::vector<int64_t> cents(symbols ? symbols : 1, 10000);
  char text[64];
  for (uint64_t i = 0; i < n; ++i) {
    const uint64_t k = symbols ? i % symbols : 0;
    state = state * 6364136223846793005u + 1442695040888963407u;
    int64_t& c_k = cents[k];
    c_k += static_cast<int64_t>((state >> 32) % 63) - 31;  // -31 .. +31 cents
    if (c_k < 100) c_k = 100;
    char* p = text + sizeof text;
    *--p = '\n';
    int64_t c = c_k;
    for (int d = 0; d < 2; ++d, c /= 10) *--p = static_cast<char>('0' + c % 10);
    *--p = '.';
    do *--p = static_cast<char>('0' + c % 10); while ((c /= 10) != 0);
    *--p = ',';
    if (symbols) {
      uint64_t s = k;
      do *--p = static_cast<char>('0' + s % 10); while ((s /= 10) != 0);
      *--p = 'S';
      *--p = ',';
    }
    uint64_t t = symbols ? i / symbols : i;
    do *--p = static_cast<char>('0' + t % 10); while ((t /= 10) != 0);
    out.append(p, text + sizeof text);
    if (out.size() > (1u << 20)) {
      if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) return 1;
      out.clear();
    }
  }
  return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 1;
}
