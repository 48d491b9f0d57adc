// Fuzz target: the series library's many-functions and streams against the
// exports, on any settings, counts and float bit patterns.
//
// Input bytes: [flags][jobs][per job: period 4, ratio 4, count 2, input
// choice 1, in-place 1] then the values (4 bytes each), which form two
// series that the jobs share. Every output array is sized exactly to its
// count, so AddressSanitizer sees any access past it. Checked, bit for bit
// (NaN as NaN), for the kernels of every instruction set the machine runs:
// each job against its export, and the streams against the export over the
// whole series.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kestravane.h"
#include "same_bits.h"
#include "kestravane_series.h"
#include "many.h"

namespace {

using kestravane::series::InstructionSet;

template <class T>
T read(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

struct Job {
  int32_t period, ratio, count;
  size_t series;
  bool in_place;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool oscillator = data[0] & 1;
  const int32_t threads = (data[0] >> 1) & 7;
  const size_t jobs = data[1] % 40;
  size_t at = 2;
  if (size < at + jobs * 12) return 0;
  std::vector<Job> job(jobs);
  for (Job& j : job) {
    j.period = read<int32_t>(data + at);
    j.ratio = read<int32_t>(data + at + 4);
    j.count = static_cast<int32_t>(read<uint16_t>(data + at + 8) % 700) - 2;
    j.series = data[at + 10] & 1;
    j.in_place = data[at + 11] & 1;
    at += 12;
  }
  // Two shared series from the remaining bytes, repeated to 700 values.
  const size_t values = (size - at) / 4;
  std::vector<float> series[2];
  for (size_t s = 0; s < 2; ++s) {
    series[s].resize(700);
    for (size_t i = 0; i < 700; ++i)
      series[s][i] = values ? read<float>(data + at + 4 * ((i + s * 7) % values)) : 1.0f;
  }

  for (InstructionSet set : {InstructionSet::baseline, InstructionSet::avx2, InstructionSet::avx512}) {
    const kestravane::series::Kernels* kernels = kestravane::series::kernels_for(set);
    if (!kernels || set > kestravane::series::best_instruction_set()) continue;
    std::vector<float*> outputs(jobs);
    std::vector<const float*> inputs(jobs);
    std::vector<int32_t> periods(jobs), ratios(jobs), counts(jobs);
    for (size_t j = 0; j < jobs; ++j) {
      const size_t n = job[j].count > 0 ? static_cast<size_t>(job[j].count) : 0;
      outputs[j] = n ? static_cast<float*>(std::malloc(n * 4)) : nullptr;
      if (n && job[j].in_place) std::memcpy(outputs[j], series[job[j].series].data(), n * 4);
      inputs[j] = job[j].in_place ? outputs[j] : series[job[j].series].data();
      periods[j] = job[j].period;
      ratios[j] = job[j].ratio;
      counts[j] = job[j].count;
    }
    const int status = oscillator ? kestravane::series::oscillator_many(*kernels, static_cast<int32_t>(jobs),
                                                                          inputs.data(), periods.data(),
                                                                          ratios.data(), counts.data(),
                                                                          outputs.data(), threads)
                                  : kestravane::series::high_pass_many(*kernels, static_cast<int32_t>(jobs),
                                                                       inputs.data(), periods.data(),
                                                                       counts.data(), outputs.data(), threads);
    if (status != KESTRAVANE_OK) std::abort();
    std::vector<float> want(700);
    for (size_t j = 0; j < jobs; ++j) {
      if (job[j].count <= 0) continue;
      const float* x = series[job[j].series].data();
      if (oscillator) Kestravane(x, job[j].period, job[j].ratio, job[j].count, want.data());
      else HighPass(x, job[j].period, job[j].count, want.data());
      expect_same(outputs[j], want.data(), static_cast<size_t>(job[j].count));
    }
    for (float* p : outputs) std::free(p);
  }

  // A stream over the first series, at the first job's settings.
  if (jobs) {
    std::vector<float> want(700), got(700);
    if (oscillator) {
      kestravane_oscillator_stream s;
      kestravane_oscillator_start(&s, job[0].period, job[0].ratio);
      for (size_t i = 0; i < 700; ++i) got[i] = kestravane_oscillator_next(&s, series[0][i]);
      if (kestravane_oscillator_head(&s, got.data()) != 100) std::abort();
      Kestravane(series[0].data(), job[0].period, job[0].ratio, 700, want.data());
    } else {
      kestravane_high_pass_stream s;
      kestravane_high_pass_start(&s, job[0].period);
      for (size_t i = 0; i < 700; ++i) got[i] = kestravane_high_pass_next(&s, series[0][i]);
      HighPass(series[0].data(), job[0].period, 700, want.data());
    }
    expect_same(got.data(), want.data(), 700);
  }
  return 0;
}
