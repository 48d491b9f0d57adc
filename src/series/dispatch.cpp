// Which vector instructions the processor has, and the kernels for each.
//
// x86: AVX2 needs the CPUID bit and the operating system's saving of the YMM
// registers (XGETBV); AVX-512 (F) also the ZMM and mask registers. The
// answer is found once and kept in an atomic variable: every caller computes
// and stores the same value, it stays true in a forked child, and it goes
// away with the library, so no other state is needed.
#include <atomic>

#include "kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace kestravane::series {

namespace baseline { extern const Kernels kernels; }
#if defined(KESTRAVANE_HAVE_AVX2)
namespace avx2 { extern const Kernels kernels; }
#endif
#if defined(KESTRAVANE_HAVE_AVX512)
namespace avx512 { extern const Kernels kernels; }
#endif

const Kernels* kernels_for(InstructionSet set) {
  switch (set) {
    case InstructionSet::baseline:
      return &baseline::kernels;
    case InstructionSet::avx2:
#if defined(KESTRAVANE_HAVE_AVX2)
      return &avx2::kernels;
#else
      return nullptr;
#endif
    case InstructionSet::avx512:
#if defined(KESTRAVANE_HAVE_AVX512)
      return &avx512::kernels;
#else
      return nullptr;
#endif
  }
  return nullptr;
}

namespace {

InstructionSet probe() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return InstructionSet::baseline;
  const bool osxsave = c & bit_OSXSAVE, avx = c & bit_AVX;
  if (!osxsave || !avx) return InstructionSet::baseline;
  unsigned xcr0_low, xcr0_high;
  __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
  const bool ymm_saved = (xcr0_low & 0x6) == 0x6;
  const bool zmm_saved = (xcr0_low & 0xe6) == 0xe6;
  if (!ymm_saved || !__get_cpuid_count(7, 0, &a, &b, &c, &d)) return InstructionSet::baseline;
  if (zmm_saved && (b & bit_AVX512F)) return InstructionSet::avx512;
  if (b & bit_AVX2) return InstructionSet::avx2;
#endif
  return InstructionSet::baseline;
}

// The best set that both the processor and this build have.
InstructionSet usable(InstructionSet set) {
  while (set != InstructionSet::baseline && kernels_for(set) == nullptr)
    set = static_cast<InstructionSet>(static_cast<int>(set) - 1);
  return set;
}

std::atomic<int> known{-1};

}  // namespace

InstructionSet best_instruction_set() {
  int set = known.load(std::memory_order_relaxed);
  if (set < 0) {
    set = static_cast<int>(usable(probe()));
    known.store(set, std::memory_order_relaxed);
  }
  return static_cast<InstructionSet>(set);
}

}  // namespace kestravane::series
