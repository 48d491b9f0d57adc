// put_shortest_list() with AVX2: the shortest decimal digits of eight
// single-precision values at once, in eight 32-bit lanes, then each value's
// text by one byte shuffle of its digits.
//
// Method (R. Giulietti's Schubfach, for single precision). A positive
// finite float v = c 2^q reads back from every real in its rounding
// interval R: from halfway to the float below (a quarter of the way for a
// power of two above the smallest normal, whose gap below is half the one
// above) to halfway to the float above, both ends included when c is even
// (a tie reads as the even float). With k = floor(log10(width of R)), R
// spans at least one unit of 10^k and less than ten, so:
//   - at most one multiple of 10 10^k lies in R; if one does, it has the
//     fewest digits (its trailing zero is left for the layout to drop);
//   - else the shortest decimals are the multiples of 10^k in R, among
//     s = floor(v / 10^k) and s + 1: the nearer to v, the even one on a tie.
// v and R's ends are compared scaled by 4 10^-k as integers: each is
// cp g 2^-64 for cp = 4c 2^h (or cp -+ the half-widths 2^(h+1), 2^h),
// g = floor(10^-k 2^(63 - floor(log2 10^-k))) + 1 and h in 1..4, its
// integer part with the lowest bit set when the fraction's first 32 bits
// are not all zero (rounded to odd). The candidates are multiples of 4, and
// against those a value rounded to odd compares as the exact one does: g
// exceeds 10^-k's bits by less than one unit, so a product exceeds the
// exact one by less than cp < 2^30 units of 2^-64, below the fraction's
// first 32 bits, which an exact integer leaves zero. Every float's text
// was compared with put_shortest()'s.
//
// In vectors: g (64 bits) times cp (32) is gh cp 2^32 + gl cp, of whose
// bits 32 to 95 two 32 x 32 -> 64-bit multiplications (vpmuludq) give the
// floor exactly: gh cp + floor(gl cp 2^-32). Every choice is a mask, never
// a branch: which way each goes is as random as the values' last digits.
// Divisions by constants are multiplications by rounded-up reciprocals,
// exact over the ranges they meet (noted at each).
//
// The layout: a value of k significant digits d1...dk and decimal point
// `point` (value = 0.d1...dk 10^point) is written as to_chars writes it:
// in fixed notation, unless scientific (d.ddde+XX) is shorter. Fixed
// notation of a value below one is "0.", -point zeros and the digits; from
// one up, the digits with a point after the first `point` of them (none
// when point = k). Both are a byte shuffle of the digits and the extra
// characters (a point, a zero, a minus and the comma after the value),
// chosen from a table by point (-3 to 9), k (1 to 9) and the sign; the
// lengths, the table's index and which values it serves are found in
// lanes. The rest
// (scientific notation, and integers whose fixed form ends in zeros, which
// to_chars writes exactly) goes to put_digits(), and zero, infinity and NaN
// to put_special(): their lanes' digits are meaningless (the table index
// stays in range for any bits).
#if defined(__x86_64__) || defined(__i386__)

#include "shortest_digits.h"

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kestravane::tool::avx2 {

// libgcc's check counts AVX2 only where the system saves the YMM registers.
bool usable() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

}  // namespace kestravane::tool::avx2

// Only this file's own functions are compiled for AVX2: the headers above
// stay as the rest of the build compiles them, so that no inline function
// shared with other files is ever taken from here on a machine without it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace kestravane::tool::avx2 {

namespace {

using V = __m256i;

// g for 10^-k, -k from -31 up (k = floor(log10 of R's width) spans -45 to
// 31 over every bit pattern, specials included).
constexpr int min_power = -31;
alignas(32) constexpr uint64_t ten_powers[] = {
    0x81CEB32C4B43FCF5, 0xA2425FF75E14FC32, 0xCAD2F7F5359A3B3F, 0xFD87B5F28300CA0E,
    0x9E74D1B791E07E49, 0xC612062576589DDB, 0xF79687AED3EEC552, 0x9ABE14CD44753B53,
    0xC16D9A0095928A28, 0xF1C90080BAF72CB2, 0x971DA05074DA7BEF, 0xBCE5086492111AEB,
    0xEC1E4A7DB69561A6, 0x9392EE8E921D5D08, 0xB877AA3236A4B44A, 0xE69594BEC44DE15C,
    0x901D7CF73AB0ACDA, 0xB424DC35095CD810, 0xE12E13424BB40E14, 0x8CBCCC096F5088CC,
    0xAFEBFF0BCB24AAFF, 0xDBE6FECEBDEDD5BF, 0x89705F4136B4A598, 0xABCC77118461CEFD,
    0xD6BF94D5E57A42BD, 0x8637BD05AF6C69B6, 0xA7C5AC471B478424, 0xD1B71758E219652C,
    0x83126E978D4FDF3C, 0xA3D70A3D70A3D70B, 0xCCCCCCCCCCCCCCCD, 0x8000000000000001,
    0xA000000000000001, 0xC800000000000001, 0xFA00000000000001, 0x9C40000000000001,
    0xC350000000000001, 0xF424000000000001, 0x9896800000000001, 0xBEBC200000000001,
    0xEE6B280000000001, 0x9502F90000000001, 0xBA43B74000000001, 0xE8D4A51000000001,
    0x9184E72A00000001, 0xB5E620F480000001, 0xE35FA931A0000001, 0x8E1BC9BF04000001,
    0xB1A2BC2EC5000001, 0xDE0B6B3A76400001, 0x8AC7230489E80001, 0xAD78EBC5AC620001,
    0xD8D726B7177A8001, 0x878678326EAC9001, 0xA968163F0A57B401, 0xD3C21BCECCEDA101,
    0x84595161401484A1, 0xA56FA5B99019A5C9, 0xCECB8F27F4200F3B, 0x813F3978F8940985,
    0xA18F07D736B90BE6, 0xC9F2C9CD04674EDF, 0xFC6F7C4045812297, 0x9DC5ADA82B70B59E,
    0xC5371912364CE306, 0xF684DF56C3E01BC7, 0x9A130B963A6C115D, 0xC097CE7BC90715B4,
    0xF0BDC21ABB48DB21, 0x96769950B50D88F5, 0xBC143FA4E250EB32, 0xEB194F8E1AE525FE,
    0x92EFD1B8D0CF37BF, 0xB7ABC627050305AE, 0xE596B7B0C643C71A, 0x8F7E32CE7BEA5C70,
    0xB35DBF821AE4F38C,
};

V all(int32_t x) { return _mm256_set1_epi32(x); }

// a <= b as unsigned 32-bit numbers: all ones or zero.
V at_most(V a, V b) { return _mm256_cmpeq_epi32(_mm256_max_epu32(a, b), b); }

// floor(x m 2^-shift) for 32-bit x and m, shift >= 32: the even lanes' and
// the odd lanes' 64-bit products.
template <int shift>
V times_shifted(V x, uint32_t m) {
  const V mm = _mm256_set1_epi64x(m);
  const V even = _mm256_srli_epi64(_mm256_mul_epu32(x, mm), shift);
  const V odd = _mm256_slli_epi64(_mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(x, 32), mm), shift), 32);
  return _mm256_blend_epi32(even, odd, 0xAA);
}

// cp g 2^-64 rounded to odd, for four values in 64-bit lanes (cp < 2^32,
// in the lanes' low halves), the result in the low halves.
V rounded_to_odd(V g, V cp) {
  const V scaled = _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(g, 32), cp),
                                    _mm256_srli_epi64(_mm256_mul_epu32(g, cp), 32));
  const V fraction_zero = _mm256_cmpeq_epi64(_mm256_slli_epi64(scaled, 32), _mm256_setzero_si256());
  return _mm256_or_si256(_mm256_srli_epi64(scaled, 32), _mm256_andnot_si256(fraction_zero, _mm256_set1_epi64x(1)));
}

// The same for eight values: g of values 0-3 and 4-7, cp in 32-bit lanes.
V rounded_to_odd(V g_low, V g_high, V cp) {
  const V low = rounded_to_odd(g_low, _mm256_cvtepu32_epi64(_mm256_castsi256_si128(cp)));
  const V high = rounded_to_odd(g_high, _mm256_cvtepu32_epi64(_mm256_extracti128_si256(cp, 1)));
  const V words = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
  return _mm256_permute2x128_si256(_mm256_permutevar8x32_epi32(low, words),
                                   _mm256_permutevar8x32_epi32(high, words), 0x20);
}

// The eight digits of each low < 10^8 as bytes (values 0 to 9), first in
// the lowest byte, for the four values in `halves`' 64-bit lanes, each
// holding low / 10^4 in its low half and low % 10^4 in its high half. Each
// half splits into pairs (x / 100 as x 10486 / 2^20, exact for x < 10^4),
// each pair into digits (x / 10 as x 103 / 2^10, exact for x < 100).
V eight_digits(V halves) {
  const V hundreds = _mm256_srli_epi32(_mm256_mullo_epi32(halves, all(10486)), 20);
  const V pairs = _mm256_or_si256(hundreds,
                                  _mm256_slli_epi32(_mm256_sub_epi32(halves, _mm256_mullo_epi32(hundreds, all(100))), 16));
  const V tens = _mm256_srli_epi16(_mm256_mullo_epi16(pairs, _mm256_set1_epi16(103)), 10);
  return _mm256_or_si256(tens, _mm256_slli_epi16(_mm256_sub_epi16(pairs, _mm256_mullo_epi16(tens, _mm256_set1_epi16(10))), 8));
}

// Value i (finite, nonzero) is +-0.d1 d2 ... d9 10^point_i, d1 = first_i
// and d2 to d9 the bytes of rest_i (values 0 to 9, d2 in the lowest byte),
// the digits the shortest that read back as it, zeros after the last
// significant one: first and point in 32-bit lanes, rest in the 64-bit
// lanes of rest_low (values 0 to 3) and rest_high (4 to 7). They stay in
// registers: read back from memory right after their vector stores, the
// lanes would wait for the stores to complete.
struct ShortestDigits {
  V first, point, rest_low, rest_high;
};

ShortestDigits shortest_digits(const float* values) {
  const V magnitude = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const V*>(values)), all(0x7FFFFFFF));
  const V biased = _mm256_srli_epi32(magnitude, 23);
  const V fraction = _mm256_and_si256(magnitude, all(0x7FFFFF));
  const V normal = _mm256_cmpgt_epi32(biased, _mm256_setzero_si256());
  const V c = _mm256_or_si256(fraction, _mm256_and_si256(normal, all(0x800000)));
  const V q = _mm256_blendv_epi8(all(-149), _mm256_sub_epi32(biased, all(150)), normal);
  // R is narrower below v at a power of two above the smallest normal.
  const V narrow = _mm256_andnot_si256(_mm256_cmpgt_epi32(fraction, _mm256_setzero_si256()),
                                       _mm256_cmpgt_epi32(biased, all(1)));
  // k = floor(q log10 2), or floor(q log10 2 + log10 3/4) where R is narrow;
  // h = q + floor(-k log2 10) + 1: fixed-point logarithms, exact over q's
  // range.
  const V k = _mm256_srai_epi32(
      _mm256_sub_epi32(_mm256_mullo_epi32(q, all(1262611)), _mm256_and_si256(narrow, all(524031))), 22);
  const V h = _mm256_add_epi32(
      _mm256_add_epi32(q, _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(_mm256_setzero_si256(), k), all(1741647)), 19)),
      all(1));
  const V index = _mm256_sub_epi32(all(-min_power), k);
  const auto* table = reinterpret_cast<const long long*>(ten_powers);
  const V g_low = _mm256_i32gather_epi64(table, _mm256_castsi256_si128(index), 8);
  const V g_high = _mm256_i32gather_epi64(table, _mm256_extracti128_si256(index, 1), 8);
  // v's product and R's ends': cp and cp -+ the half-widths (R's ends
  // belong to it when c is even).
  const V cp = _mm256_sllv_epi32(_mm256_slli_epi32(c, 2), h);
  const V half_below = _mm256_sllv_epi32(_mm256_blendv_epi8(all(2), all(1), narrow), h);
  const V half_above = _mm256_sllv_epi32(all(2), h);
  const V open = _mm256_and_si256(c, all(1));
  const V vb = rounded_to_odd(g_low, g_high, cp);
  const V below = _mm256_add_epi32(rounded_to_odd(g_low, g_high, _mm256_sub_epi32(cp, half_below)), open);
  const V above = _mm256_sub_epi32(rounded_to_odd(g_low, g_high, _mm256_add_epi32(cp, half_above)), open);
  // The candidates: s and s + 1, and the multiples of ten around them
  // (s / 10 as s 0xCCCCCCCD / 2^35, exact for every 32-bit s).
  const V s = _mm256_srli_epi32(vb, 2);
  const V t = _mm256_add_epi32(s, all(1));
  const V down_ten = _mm256_mullo_epi32(times_shifted<35>(s, 0xCCCCCCCDu), all(10));
  const V up_ten = _mm256_add_epi32(down_ten, all(10));
  const V down_ten_in = at_most(below, _mm256_slli_epi32(down_ten, 2));
  const V up_ten_in = at_most(_mm256_slli_epi32(up_ten, 2), above);
  const V s_in = at_most(below, _mm256_slli_epi32(s, 2));
  const V t_in = at_most(_mm256_slli_epi32(t, 2), above);
  // vb - 4s - 2, from -2 to 1: above zero t is nearer, at zero the even one.
  const V from_midpoint = _mm256_sub_epi32(vb, _mm256_slli_epi32(_mm256_add_epi32(s, t), 1));
  const V s_odd = _mm256_cmpeq_epi32(_mm256_and_si256(s, all(1)), all(1));
  const V t_nearer = _mm256_or_si256(_mm256_cmpgt_epi32(from_midpoint, _mm256_setzero_si256()),
                                     _mm256_and_si256(_mm256_cmpeq_epi32(from_midpoint, _mm256_setzero_si256()), s_odd));
  const V one_in = _mm256_xor_si256(s_in, t_in);
  const V take_t = _mm256_or_si256(_mm256_and_si256(one_in, t_in), _mm256_andnot_si256(one_in, t_nearer));
  const V nearest = _mm256_sub_epi32(s, take_t);
  const V ten = _mm256_blendv_epi8(down_ten, up_ten, up_ten_in);
  const V digits = _mm256_blendv_epi8(nearest, ten, _mm256_or_si256(down_ten_in, up_ten_in));
  // n, the digits' count (at most nine), and the digits times 10^(9 - n):
  // nine of them, the first < 10. (The count's comparisons are summed in a
  // tree: one after the other they would be a chain.)
  const auto more_than = [&](int32_t limit) { return _mm256_cmpgt_epi32(digits, all(limit)); };
  const V n = _mm256_sub_epi32(
      all(1), _mm256_add_epi32(_mm256_add_epi32(_mm256_add_epi32(more_than(9), more_than(99)),
                                                _mm256_add_epi32(more_than(999), more_than(9999))),
                               _mm256_add_epi32(_mm256_add_epi32(more_than(99999), more_than(999999)),
                                                _mm256_add_epi32(more_than(9999999), more_than(99999999)))));
  const V shift = _mm256_sub_epi32(all(9), n);  // 0 to 8
  const V scale = _mm256_blendv_epi8(
      _mm256_permutevar8x32_epi32(_mm256_setr_epi32(1, 10, 100, 1000, 10000, 100000, 1000000, 10000000), shift),
      all(100000000), _mm256_cmpeq_epi32(shift, all(8)));
  const V nine = _mm256_mullo_epi32(digits, scale);
  // x / 10^8 as x 720575941 / 2^56, exact for x < 10^9; x / 10^4 as
  // x 109951163 / 2^40, exact for x < 10^8.
  const V first = times_shifted<56>(nine, 720575941u);
  const V low = _mm256_sub_epi32(nine, _mm256_mullo_epi32(first, all(100000000)));
  const V high_four = times_shifted<40>(low, 109951163u);
  const V low_four = _mm256_sub_epi32(low, _mm256_mullo_epi32(high_four, all(10000)));
  // Values 0, 1, 4, 5 and 2, 3, 6, 7 in 64-bit lanes, then in order.
  const V a = eight_digits(_mm256_unpacklo_epi32(high_four, low_four));
  const V b = eight_digits(_mm256_unpackhi_epi32(high_four, low_four));
  return {first, _mm256_add_epi32(n, k), _mm256_permute2x128_si256(a, b, 0x20), _mm256_permute2x128_si256(a, b, 0x31)};
}

// Bytes of a value's shuffle source: its nine digits as characters, then
// the other characters its text may hold.
constexpr int point_byte = 9, zero_byte = 10, minus_byte = 11, comma_byte = 12;
constexpr uint64_t source_tail = uint64_t{'0'} | uint64_t{'.'} << 8 | uint64_t{'0'} << 16 | uint64_t{'-'} << 24 |
                                 uint64_t{','} << 32;  // byte 8 without its digit, and bytes 9 to 12

// The shuffles that write a value's fixed notation for (point, k), point
// from -3 to 9, after a minus where it is negative and before a comma: the
// one for index ((point + 3) 10 + k) 2 + negative.
constexpr int min_point = -3, points = 13;
struct Shuffle {
  alignas(16) uint8_t bytes[16];
};

constexpr std::array<Shuffle, points * 10 * 2> shuffles = [] {
  std::array<Shuffle, points * 10 * 2> table{};
  for (int point = min_point; point < min_point + points; ++point) {
    for (int k = 1; k <= 9; ++k) {
      for (int negative = 0; negative < 2; ++negative) {
        uint8_t* b = table[((point - min_point) * 10 + k) * 2 + negative].bytes;
        int n = 0;
        if (negative) b[n++] = minus_byte;
        if (point <= 0) {
          b[n++] = zero_byte;
          b[n++] = point_byte;
          for (int z = 0; z < -point; ++z) b[n++] = zero_byte;
          for (int d = 0; d < k; ++d) b[n++] = static_cast<uint8_t>(d);
        } else {
          for (int d = 0; d < k; ++d) {
            if (d == point) b[n++] = point_byte;
            b[n++] = static_cast<uint8_t>(d);
          }
        }
        b[n++] = comma_byte;  // at most 1 + 14 + 1 bytes
        while (n < 16) b[n++] = comma_byte;
      }
    }
  }
  return table;
}();

// How eight values are laid out: each value's shuffle source (digits and
// extra characters) and its shuffle and length, minus and comma included;
// `fast` is false if one needs more than a shuffle (zero, infinity or NaN,
// scientific notation, an integer ending in zeros).
struct Layouts {
  __m128i source[8];
  alignas(32) int32_t shuffle[8], length[8];
  bool fast;
};

// The values' layouts, in lanes: k, the significant digits, is the first
// and as many of rest's bytes as reach its last nonzero one. A word of
// digit bytes is below 2^28, and its bit length the exponent of its
// conversion to float (exact below 2^24; from there a rounding up never
// reaches 2^32, so the bytes it spans stay the same).
void lay_out(const float* block, size_t n, const ShortestDigits& d, Layouts& out) {
  const V zero = _mm256_setzero_si256();
  const auto bytes_used = [&](V word) {
    const V exponent = _mm256_srli_epi32(_mm256_castps_si256(_mm256_cvtepi32_ps(word)), 23);
    return _mm256_srli_epi32(_mm256_add_epi32(_mm256_max_epi32(_mm256_sub_epi32(exponent, all(126)), zero), all(7)), 3);
  };
  const V words = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  const V a = _mm256_permutevar8x32_epi32(d.rest_low, words), b = _mm256_permutevar8x32_epi32(d.rest_high, words);
  const V low_words = _mm256_permute2x128_si256(a, b, 0x20), high_words = _mm256_permute2x128_si256(a, b, 0x31);
  const V k = _mm256_add_epi32(all(1), _mm256_blendv_epi8(bytes_used(low_words), _mm256_add_epi32(bytes_used(high_words), all(4)),
                                                         _mm256_cmpgt_epi32(high_words, zero)));
  const V point = d.point;
  // Fixed notation with no zeros after the digits (point <= k), no longer
  // than scientific: below one, at most two zeros after the point for one
  // digit and three for more.
  const V bits = _mm256_loadu_si256(reinterpret_cast<const V*>(block));
  const V magnitude = _mm256_and_si256(bits, all(0x7FFFFFFF));
  const V special = at_most(all(0x7F7FFFFF), _mm256_sub_epi32(magnitude, all(1)));
  const V lowest_point = _mm256_add_epi32(all(-2), _mm256_cmpgt_epi32(k, all(1)));
  const V slow = _mm256_or_si256(special, _mm256_or_si256(_mm256_cmpgt_epi32(point, k), _mm256_cmpgt_epi32(lowest_point, point)));
  out.fast = (_mm256_movemask_ps(_mm256_castsi256_ps(slow)) & ((1 << n) - 1)) == 0;
  if (!out.fast) return;
  const V negative = _mm256_srli_epi32(bits, 31);
  const V below_one = _mm256_cmpgt_epi32(all(1), point);
  const V length = _mm256_blendv_epi8(_mm256_sub_epi32(k, _mm256_cmpgt_epi32(k, point)),
                                      _mm256_sub_epi32(_mm256_add_epi32(k, all(2)), point), below_one);
  _mm256_store_si256(reinterpret_cast<V*>(out.length), _mm256_add_epi32(_mm256_add_epi32(length, negative), all(1)));
  const V place = _mm256_sub_epi32(point, all(min_point));  // (point + 3) 20 + 2 k + negative
  _mm256_store_si256(reinterpret_cast<V*>(out.shuffle),
                     _mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(place, 4), _mm256_slli_epi32(place, 2)),
                                      _mm256_add_epi32(_mm256_slli_epi32(k, 1), negative)));
  // Sources: the first digit and rest's eight bytes, then rest's last
  // byte and the extra characters; values 0 to 3, then 4 to 7.
  const V tail = _mm256_set1_epi64x(static_cast<int64_t>(source_tail));
  const V digit_zeros = _mm256_set1_epi64x(0x3030303030303030);
  const V halves[2] = {d.rest_low, d.rest_high};
  for (int h = 0; h < 2; ++h) {
    const __m128i first = h ? _mm256_extracti128_si256(d.first, 1) : _mm256_castsi256_si128(d.first);
    const V low = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi64(halves[h], 8), _mm256_cvtepu32_epi64(first)), digit_zeros);
    const V high = _mm256_or_si256(_mm256_srli_epi64(halves[h], 56), tail);
    const V even = _mm256_unpacklo_epi64(low, high), odd = _mm256_unpackhi_epi64(low, high);  // values 0, 2 and 1, 3
    _mm256_storeu_si256(reinterpret_cast<V*>(out.source + 4 * h), _mm256_permute2x128_si256(even, odd, 0x20));
    _mm256_storeu_si256(reinterpret_cast<V*>(out.source + 4 * h + 2), _mm256_permute2x128_si256(even, odd, 0x31));
  }
}

// 64-bit lane i of x (32-bit x86 has no 64-bit extraction).
template <int i>
uint64_t lane64(V x) {
#ifdef __x86_64__
  return static_cast<uint64_t>(_mm256_extract_epi64(x, i));
#else
  return static_cast<uint32_t>(_mm256_extract_epi32(x, 2 * i)) |
         uint64_t{static_cast<uint32_t>(_mm256_extract_epi32(x, 2 * i + 1))} << 32;
#endif
}

// Value i's text and a comma, one value at a time, for a block that holds
// a value needing more than a shuffle.
template <int i>
char* put_value(char* p, const float* block, const ShortestDigits& d) {
  uint32_t bits;
  std::memcpy(&bits, &block[i], sizeof bits);
  if (special(bits & 0x7FFFFFFFu)) {
    p = put_special(p, block[i]);
  } else {
    *p = '-';
    p += bits >> 31;
    const uint64_t digits = lane64<i & 3>(i < 4 ? d.rest_low : d.rest_high);
    const int k = 1 + ((70 - __builtin_clzll(2 * digits + 1)) >> 3);
    p = put_digits(p, block[i], static_cast<char>('0' + _mm256_extract_epi32(d.first, i)),
                   digits | 0x3030303030303030ull, k, _mm256_extract_epi32(d.point, i));
  }
  *p = ',';
  return p + 1;
}

}  // namespace

char* put_shortest_list(char* p, const float* values, size_t count) {
  // Each value is written with a comma after it, the last one's then
  // dropped.
  char* const start = p;
  for (size_t at = 0; at < count; at += 8) {
    const size_t n = count - at < 8 ? count - at : 8;
    float block[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    std::memcpy(block, values + at, n * sizeof(float));
    const ShortestDigits d = shortest_digits(block);
    Layouts l;
    lay_out(block, n, d, l);
    if (l.fast) {
      for (size_t i = 0; i < n; ++i) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                         _mm_shuffle_epi8(l.source[i], _mm_load_si128(reinterpret_cast<const __m128i*>(shuffles[l.shuffle[i]].bytes))));
        p += l.length[i];
      }
      continue;
    }
    p = put_value<0>(p, block, d);
    if (n > 1) p = put_value<1>(p, block, d);
    if (n > 2) p = put_value<2>(p, block, d);
    if (n > 3) p = put_value<3>(p, block, d);
    if (n > 4) p = put_value<4>(p, block, d);
    if (n > 5) p = put_value<5>(p, block, d);
    if (n > 6) p = put_value<6>(p, block, d);
    if (n > 7) p = put_value<7>(p, block, d);
  }
  return p == start ? p : p - 1;
}

}  // namespace kestravane::tool::avx2

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
