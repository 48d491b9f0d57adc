// Compares the module's exp and cos, bit for bit, with MPFR on the arguments
// the filter's coefficients produce: x = K1 / p and theta = (K2 / p) K3 for
// nonzero 32-bit periods p.
//
//   verify_coefficients [--all | --range LO HI | --sample] [--periods FILE]
//                       [--accurate | --system] [--threads N]
//                       [--hardest N] [--write-hardest FILE]
//
//   --all            every nonzero period (2^32 - 1 of them)
//   --range LO HI    the periods LO .. HI, 0 left out
//   --sample         every |p| <= 2^20, 2^14 periods of each sign in each
//                    binade above, and the periods of --periods
//   --periods FILE   also the periods in the first column of FILE
//   --accurate       check the accurate evaluation alone (and that its
//                    rounding test proves every result)
//   --system         check the C library's exp and cos instead (a negative
//                    control: they are not correctly rounded)
//   --hardest N      report the N arguments of each function whose true value
//                    lies closest to a rounding boundary (default 12)
//   --write-hardest FILE   write those as a table: period, hardness, and the
//                    correctly rounded exp and cos as bit patterns
//
// The reference is MPFR at 128 bits, rounded to double; where the true value
// is so close to a rounding boundary that 128 bits could round it wrongly
// (within 2^-64 ulp), MPFR's own correctly rounded 53-bit result is used.
// Exits 0 when every result agrees and every rounding test of --accurate
// proved its result, 1 otherwise.
#include <mpfr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "coefficients.h"
#include "cos.h"
#include "exp.h"

namespace {

using kestravane::K1;
using kestravane::K2;
using kestravane::K3;

enum class Under { module, accurate, system };
enum Function { exp_function, cos_function };
const char* const function_names[] = {"exp", "cos"};

struct Hard {
  double hardness;  // distance of the true value to the nearest rounding boundary, in ulps
  int32_t period;
};

struct Tally {
  uint64_t checked = 0;
  uint64_t mismatches[2] = {0, 0};
  uint64_t unproven[2] = {0, 0};
  std::vector<int32_t> mismatched[2];
  std::vector<Hard> hardest[2];
};

// The correctly rounded value of exp or cos at `arg`, and its hardness.
class Reference {
 public:
  Reference() {
    mpfr_init2(wide_, 128);
    mpfr_init2(narrow_, 53);
    mpfr_init2(diff_, 128);
  }
  ~Reference() {
    mpfr_clear(wide_);
    mpfr_clear(narrow_);
    mpfr_clear(diff_);
    mpfr_free_cache();  // this thread's cached constants
  }
  double value(Function f, double arg, double* hardness) {
    mpfr_set_d(wide_, arg, MPFR_RNDN);
    f == exp_function ? mpfr_exp(wide_, wide_, MPFR_RNDN) : mpfr_cos(wide_, wide_, MPFR_RNDN);
    const double y = mpfr_get_d(wide_, MPFR_RNDN);
    // The spacing of doubles on the true value's side of y.
    mpfr_sub_d(diff_, wide_, y, MPFR_RNDN);
    const double toward = mpfr_sgn(diff_) >= 0 ? INFINITY : -INFINITY;
    const double spacing = std::fabs(std::nextafter(y, toward) - y);
    const double frac = std::fabs(mpfr_get_d(diff_, MPFR_RNDN)) / spacing;
    *hardness = 0.5 - frac;
    if (*hardness >= 0x1p-64) return y;
    mpfr_set_d(narrow_, arg, MPFR_RNDN);
    const int inexact = f == exp_function ? mpfr_exp(narrow_, narrow_, MPFR_RNDN)
                                          : mpfr_cos(narrow_, narrow_, MPFR_RNDN);
    mpfr_subnormalize(narrow_, inexact, MPFR_RNDN);
    return mpfr_get_d(narrow_, MPFR_RNDN);
  }

 private:
  mpfr_t wide_, narrow_, diff_;
};

bool same(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) ||
         std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

double evaluate(Under under, Function f, double arg, bool* proven) {
  *proven = true;
  switch (under) {
    case Under::module:
      return f == exp_function ? kestravane::correctly_rounded_exp(arg)
                               : kestravane::correctly_rounded_cos(arg);
    case Under::accurate:
      return f == exp_function ? kestravane::accurate_exp(arg, proven)
                               : kestravane::accurate_cos(arg, proven);
    case Under::system:
      return f == exp_function ? std::exp(arg) : std::cos(arg);
  }
  return 0.0;
}

void keep_hardest(std::vector<Hard>& list, Hard h, size_t n) {
  if (list.size() == n && h.hardness >= list.back().hardness) return;
  list.insert(std::upper_bound(list.begin(), list.end(), h,
                               [](const Hard& a, const Hard& b) { return a.hardness < b.hardness; }),
              h);
  if (list.size() > n) list.pop_back();
}

// The periods to check, by index.
struct Periods {
  bool all = false;
  std::vector<int32_t> list;
  uint64_t size() const { return all ? 0xffffffffu : list.size(); }
  int32_t operator[](uint64_t i) const {
    if (!all) return list[i];
    // 0 .. 2^31 - 1 map to INT32_MIN .. -1, the rest to 1 .. INT32_MAX.
    return i < 0x80000000u ? static_cast<int32_t>(static_cast<int64_t>(i) + INT32_MIN)
                           : static_cast<int32_t>(i - 0x80000000u + 1);
  }
};

Periods sample_periods() {
  Periods p;
  for (int32_t q = 1; q <= (1 << 20); ++q) {
    p.list.push_back(q);
    p.list.push_back(-q);
  }
  uint64_t state = 0x5eed;
  for (int binade = 20; binade < 31; ++binade) {
    for (int i = 0; i < (1 << 14); ++i) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      const int64_t q = (int64_t{1} << binade) + static_cast<int64_t>((state >> 20) % (uint64_t{1} << binade));
      p.list.push_back(static_cast<int32_t>(std::min<int64_t>(q, INT32_MAX)));
      p.list.push_back(static_cast<int32_t>(-q));
    }
  }
  p.list.push_back(INT32_MAX);
  p.list.push_back(INT32_MIN);
  return p;
}

int usage() {
  std::fprintf(stderr,
               "usage: verify_coefficients [--all | --range LO HI | --sample] [--periods FILE]\n"
               "                           [--accurate | --system] [--threads N] [--hardest N]\n"
               "                           [--write-hardest FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Periods periods;
  Under under = Under::module;
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  size_t hardest_count = 12;
  const char* write_hardest = nullptr;
  std::vector<int32_t> extra;
  bool chosen = false;

  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--all") {
      periods.all = chosen = true;
    } else if (a == "--range") {
      const char* lo = next();
      const char* hi = next();
      if (!lo || !hi) return usage();
      for (int64_t q = std::strtoll(lo, nullptr, 10); q <= std::strtoll(hi, nullptr, 10); ++q)
        if (q != 0) periods.list.push_back(static_cast<int32_t>(q));
      chosen = true;
    } else if (a == "--sample") {
      periods = sample_periods();
      chosen = true;
    } else if (a == "--periods") {
      const char* file = next();
      if (!file) return usage();
      std::ifstream in(file);
      if (!in) {
        std::fprintf(stderr, "verify_coefficients: cannot read %s\n", file);
        return 2;
      }
      std::string line;
      while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') extra.push_back(static_cast<int32_t>(std::strtol(line.c_str(), nullptr, 10)));
    } else if (a == "--accurate") {
      under = Under::accurate;
    } else if (a == "--system") {
      under = Under::system;
    } else if (a == "--threads") {
      const char* n = next();
      if (!n) return usage();
      threads = static_cast<unsigned>(std::max(1L, std::strtol(n, nullptr, 10)));
    } else if (a == "--hardest") {
      const char* n = next();
      if (!n) return usage();
      hardest_count = static_cast<size_t>(std::max(1L, std::strtol(n, nullptr, 10)));
    } else if (a == "--write-hardest") {
      write_hardest = next();
      if (!write_hardest) return usage();
    } else {
      return usage();
    }
  }
  if (periods.all && !extra.empty()) extra.clear();  // already covered
  for (int32_t q : extra) periods.list.push_back(q);
  if (!chosen && extra.empty()) return usage();

  const uint64_t total = periods.size();
  constexpr uint64_t chunk = 1 << 12;
  std::atomic<uint64_t> next_index{0};
  std::atomic<uint64_t> done{0};
  std::mutex merge;
  Tally tally;
  const auto start = std::chrono::steady_clock::now();

  auto work = [&] {
    Reference reference;
    Tally mine;
    for (;;) {
      const uint64_t begin = next_index.fetch_add(chunk);
      if (begin >= total) break;
      const uint64_t end = std::min(total, begin + chunk);
      for (uint64_t i = begin; i < end; ++i) {
        const int32_t p = periods[i];
        const double args[2] = {K1 / static_cast<double>(p), (K2 / static_cast<double>(p)) * K3};
        for (Function f : {exp_function, cos_function}) {
          double hardness;
          const double want = reference.value(f, args[f], &hardness);
          bool proven;
          const double got = evaluate(under, f, args[f], &proven);
          if (!same(got, want)) {
            ++mine.mismatches[f];
            if (mine.mismatched[f].size() < 1000) mine.mismatched[f].push_back(p);
          }
          if (!proven) ++mine.unproven[f];
          keep_hardest(mine.hardest[f], {hardness, p}, hardest_count);
        }
      }
      mine.checked += end - begin;
      done.fetch_add(end - begin);
    }
    std::lock_guard<std::mutex> lock(merge);
    tally.checked += mine.checked;
    for (int f = 0; f < 2; ++f) {
      tally.mismatches[f] += mine.mismatches[f];
      tally.unproven[f] += mine.unproven[f];
      tally.mismatched[f].insert(tally.mismatched[f].end(), mine.mismatched[f].begin(), mine.mismatched[f].end());
      for (const Hard& h : mine.hardest[f]) keep_hardest(tally.hardest[f], h, hardest_count);
    }
  };

  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  if (isatty(STDERR_FILENO)) {
    while (done.load() < total) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const double fraction = static_cast<double>(done.load()) / static_cast<double>(total);
      const double left = fraction > 0 ? elapsed * (1 - fraction) / fraction : 0;
      std::fprintf(stderr, "\r%6.2f%% of %" PRIu64 " periods, %.0f s elapsed, about %.0f s left   ",
                   100 * fraction, total, elapsed, left);
    }
    std::fprintf(stderr, "\n");
  }
  for (auto& t : pool) t.join();
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const char* const under_name[] = {"module", "accurate path", "system libm"};
  std::printf("checked %" PRIu64 " periods (%s) on %u threads in %.1f s\n", tally.checked,
              under_name[static_cast<int>(under)], threads, elapsed);
  bool ok = true;
  for (int f = 0; f < 2; ++f) {
    std::sort(tally.mismatched[f].begin(), tally.mismatched[f].end());
    std::printf("%s differs at %" PRIu64 " periods:", function_names[f], tally.mismatches[f]);
    for (int32_t p : tally.mismatched[f]) std::printf(" %" PRId32, p);
    std::printf("\n");
    if (under == Under::accurate)
      std::printf("%s accurate-path rounding tests that did not prove: %" PRIu64 "\n",
                  function_names[f], tally.unproven[f]);
    ok = ok && tally.mismatches[f] == 0 && tally.unproven[f] == 0;
    std::printf("%s hardest cases (period: distance to a rounding boundary in ulps):\n", function_names[f]);
    for (const Hard& h : tally.hardest[f])
      std::printf("  %" PRId32 ": 2^%.2f\n", h.period, std::log2(h.hardness));
  }

  if (write_hardest) {
    std::FILE* out = std::fopen(write_hardest, "w");
    if (!out) {
      std::fprintf(stderr, "verify_coefficients: cannot write %s\n", write_hardest);
      return 2;
    }
    std::fprintf(out, "# The hardest arguments of exp and cos among the periods checked: those whose\n"
                      "# true value lies closest to a rounding boundary. Generated by:\n#  ");
    for (int i = 0; i < argc; ++i)
      std::fprintf(out, " %s", i == 0 ? "verify_coefficients" : argv[i]);
    std::fprintf(out, "\n# period, function, log2 of the distance to a rounding boundary in ulps,\n"
                      "# and the correctly rounded result as a bit pattern\n");
    Reference reference;
    for (int f = 0; f < 2; ++f)
      for (const Hard& h : tally.hardest[f]) {
        const double args[2] = {K1 / static_cast<double>(h.period), (K2 / static_cast<double>(h.period)) * K3};
        double hardness;
        const double want = reference.value(static_cast<Function>(f), args[f], &hardness);
        std::fprintf(out, "%" PRId32 " %s %.2f %016" PRIx64 "\n", h.period, function_names[f],
                     std::log2(hardness), std::bit_cast<uint64_t>(want));
      }
    std::fclose(out);
  }
  return ok ? 0 : 1;
}
