// The 80-bit extended format's arithmetic in integers: values with a 64-bit
// significand, and the operations of the record computations, each rounded
// to nearest with ties to even exactly as the extended unit rounds. No
// floating-point unit setting or exception is involved.
//
// The exponent is an int without a range of its own: every value formed here
// (squares and sums of doubles, square roots of doubles) lies between 2^-2200
// and 2^2050, far inside the extended range of 2^-16445 to 2^16384, so the
// extended format could neither overflow nor underflow on them.
#pragma once

#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "port/uint128.h"

namespace zabs {

// sign × significand × 2^exponent; the significand is zero or in [2^63, 2^64).
struct Extended {
  bool negative = false;
  int exponent = 0;
  std::uint64_t significand = 0;
};

inline std::uint64_t bits_of(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

inline double double_from_bits(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;
constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << 52) - 1;
constexpr std::uint64_t kExponentMask = std::uint64_t{0x7FF} << 52;
constexpr std::uint64_t kTopBit = std::uint64_t{1} << 63;

// A finite double's magnitude as an integer significand in [2^52, 2^53) and
// an exponent, subnormals normalised: |value| = significand × 2^exponent.
// REQUIRES: the bits are of a finite nonzero double.
struct Unpacked {
  std::uint64_t significand;
  int exponent;
};
inline Unpacked unpack(std::uint64_t bits) {
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & kFractionMask;
  assert(biased != 0x7FF && (biased != 0 || fraction != 0));
  if (biased != 0) return {fraction | (std::uint64_t{1} << 52), biased - 1075};
  const int shift = std::countl_zero(fraction) - 11;  // the top bit moves to bit 52
  return {fraction << shift, -1074 - shift};
}

// Whether kept + rest / 2^64 (+ a nonzero amount below rest when `sticky`)
// rounds up to nearest, ties to even: when rest is above one half, or is one
// half and either the amount below it or kept's lowest bit tips it. That is
// rest > 2^63 - (that bit), one comparison without a branch.
inline std::uint64_t round_up(std::uint64_t kept, std::uint64_t rest, bool sticky) {
  return rest > kTopBit - ((kept & 1) | static_cast<std::uint64_t>(sticky)) ? 1 : 0;
}

// Rounds hi·2^64 + lo (+ a nonzero amount below lo when `sticky`) to its
// high word, ties to even; hi must have its top bit set. The amount below lo
// only matters when lo is exactly one half, where it tips the tie upwards.
// A carry out of the high word leaves 2^63 and raises the exponent.
inline Extended round_to_extended(bool negative, int exponent, UInt128 value, bool sticky) {
  assert(value.high & kTopBit);
  std::uint64_t significand = value.high + round_up(value.high, value.low, sticky);
  if (significand == 0) {  // 2^64 - 1 rounded up
    significand = kTopBit;
    ++exponent;
  }
  return {negative, exponent, significand};
}

// The square of a finite double, rounded to 64 bits. The exact square of a
// 53-bit significand has 105 or 106 bits; moved up until its top bit is bit
// 127 of the product, its high word is the 64-bit significand and its low
// word everything below, so that rounding is exact.
inline Extended square(std::uint64_t bits) {
  if ((bits & ~kSignBit) == 0) return {};
  const Unpacked part = unpack(bits);
  UInt128 product = multiply(part.significand, part.significand);
  const int shift = std::countl_zero(product.high);  // 22 or 23
  product = shift_left(product, shift);
  return round_to_extended(false, 2 * part.exponent - shift + 64, product, false);
}

// Moves a value whose high word has lost its top bit back up; exact, as
// nothing leaves the 128 bits.
inline UInt128 normalize(UInt128 value, int& exponent) {
  const int shift = value.high != 0 ? std::countl_zero(value.high) : 64 + std::countl_zero(value.low);
  exponent -= shift;
  return shift_left(value, shift);
}

// a + b rounded to 64 bits, ties to even; an exact zero sum is +0, and -0
// only when both are -0.
//
// The larger magnitude a sits in the high word, a.significand × 2^64, and b
// below it shifted by the exponent difference d. For d <= 64 all of b fits
// in the 128 bits and the sum or difference is exact. For d > 64, b is below
// 2^64 × 2^-65 of the high word's unit, so the bits shifted out only decide
// a tie in the rounding: they are kept as `sticky`, and a difference then
// borrows one unit of the lowest bit, so that the 128 bits hold the floor of
// the exact result with a nonzero amount below them. Such a difference is at
// least 2^63 - 2^-1 units of the high word, so normalising moves it up by at
// most one bit, shifting in a zero: the exact value still lies strictly
// between the shifted floor and the next multiple of two units, and the
// rounding test, which only looks at whether the low word exceeds or equals
// one half (2^63, an even number), decides the same for all of those.
inline Extended add(Extended a, Extended b) {
  if (b.significand == 0) {
    if (a.significand == 0) a.negative = a.negative && b.negative;
    return a;
  }
  if (a.significand == 0) return b;
  if (a.exponent < b.exponent || (a.exponent == b.exponent && a.significand < b.significand)) {
    const Extended larger = b;
    b = a;
    a = larger;
  }
  const int difference = a.exponent - b.exponent;
  UInt128 value{a.significand, 0};
  UInt128 other{b.significand, 0};
  bool sticky = false;
  if (difference >= 128) {
    other = {0, 0};
    sticky = true;
  } else if (difference > 0) {
    sticky = difference > 64 && (b.significand << (128 - difference)) != 0;
    other = shift_right(other, difference);
  }
  int exponent = a.exponent - 64;  // the unit of the low word
  if (a.negative == b.negative) {
    value = value + other;
    if (value < other) {
      // A carry out of bit 127: shift it back in from the top; the bit that
      // falls out joins the sticky amount.
      sticky = sticky || (value.low & 1) != 0;
      value = shift_right(value, 1);
      value.high |= kTopBit;
      ++exponent;
    }
  } else {
    value = value - other;
    if (sticky) value = value - UInt128{0, 1};
    if (value == UInt128{0, 0}) return {};  // exact cancellation gives +0
    value = normalize(value, exponent);
  }
  return round_to_extended(a.negative, exponent + 64, value, sticky);
}


// The extended value rounded to double, ties to even, subnormal results
// rounded once at their own precision. Sets `overflow` (and returns an
// infinity) when the magnitude is at least 2^1024 - 2^970, the point from
// which it rounds beyond the largest finite double.
inline double round_to_double(Extended value, bool& overflow) {
  overflow = false;
  const std::uint64_t sign = value.negative ? kSignBit : 0;
  if (value.significand == 0) return double_from_bits(sign);
  // |value| is in [2^top, 2^(top + 1)).
  const int top = value.exponent + 63;
  if (top >= 1024) {
    overflow = true;
    return double_from_bits(sign | kExponentMask);
  }
  if (top >= -1022) {
    // Normal: keep 53 of the 64 bits.
    const std::uint64_t kept = value.significand >> 11;
    const std::uint64_t rounded = kept + round_up(kept, value.significand << 53, false);
    // A carry to 2^53 lands on the next binade: the added exponent bit
    // does it, since the significand's bit 52 is the implicit one.
    const std::uint64_t bits = (static_cast<std::uint64_t>(top + 1022) << 52) + rounded;
    if (bits >= kExponentMask) {  // rounded up to 2^1024
      overflow = true;
      return double_from_bits(sign | kExponentMask);
    }
    return double_from_bits(sign | bits);
  }
  // Subnormal: the result is a multiple of 2^-1074; the shift that leaves
  // it is over 11, since top < -1022.
  const int shift = -1074 - value.exponent;
  if (shift > 64) return double_from_bits(sign);  // below 2^-1075: zero
  const std::uint64_t kept = shift == 64 ? 0 : value.significand >> shift;
  const std::uint64_t rest = shift == 64 ? value.significand : value.significand << (64 - shift);
  // Rounding up to 2^52 gives the smallest normal's bits.
  const std::uint64_t rounded = kept + round_up(kept, rest, false);
  return double_from_bits(sign | rounded);
}

// The sum of the squares of two finite doubles, each square and the sum
// rounded to 64 bits, and the sum then to double as round_to_double does;
// the same as round_to_double(add(square(a), square(b)), overflow).
//
// The common case is settled from the top words of the exact squares alone
// (and the sum of two parts below 2^-540 is zero).
// The three roundings to 64 bits move the sum by at most 2^-64 of each
// square and 2^-64 of the sum, 2^-63 of the sum in all. The top words
// leave out less than two units of the larger square's high word. So the
// sum that is rounded to double lies within a few units of the top-word sum
// H; when no midpoint of doubles lies within 16 units of H (in the frame
// where H's top bit is bit 63, with 11 bits below the double's last), every
// candidate rounds to the same double as H. Midpoints of the neighbouring
// binades are at least 2^9 units from a power of two, so a candidate in
// another binade changes nothing. About 1 sum in 64 is left to the exact way.
// REQUIRES: both doubles finite.
inline double sum_of_squares(std::uint64_t a_bits, std::uint64_t b_bits, bool& overflow) {
  const auto biased_a = static_cast<int>((a_bits >> 52) & 0x7FF);
  const auto biased_b = static_cast<int>((b_bits >> 52) & 0x7FF);
  const bool b_larger = biased_b > biased_a;
  const int biased = b_larger ? biased_b : biased_a;
  overflow = false;
  // Both parts below 2^-540: the sum is below 2^-1079 even after rounding,
  // less than half the smallest subnormal, and becomes +0.
  constexpr int kZeroSumBiased = 1023 - 540;
  if (biased < kZeroSumBiased) return 0.0;
  // The larger part normal and in [2^-511, 2^511): the sum lies in
  // [2^-1022, 2^1023), a normal double without overflow.
  constexpr int kLowestBiased = 1023 - 511;
  constexpr int kBiasedRange = 2 * 511;
  if (static_cast<unsigned>(biased - kLowestBiased) < kBiasedRange) {
    // A normal part is m × 2^(biased - 1086) with m its significand × 2^11,
    // in [2^63, 2^64); m² is in [2^126, 2^128), its high word in [2^62,
    // 2^64), in units of 2^(2 biased - 2108).
    const std::uint64_t m_a = (a_bits << 11) | kTopBit, m_b = (b_bits << 11) | kTopBit;
    const std::uint64_t high_a = multiply(m_a, m_a).high, high_b = multiply(m_b, m_b).high;
    // Which is larger is as likely one way as the other: selected by masks.
    const std::uint64_t b_mask = 0 - static_cast<std::uint64_t>(b_larger);
    const std::uint64_t larger = high_a ^ ((high_a ^ high_b) & b_mask);
    const std::uint64_t smaller = high_a ^ high_b ^ larger;
    // The smaller square's high word, in the larger's units. Shifted by 64
    // or more it is below one unit and counts as nothing; a zero or
    // subnormal smaller part (below 2^-1022, its square below one unit of
    // 2^(1024 - 2108) at least) always is, whatever its m reads as.
    const int shift = 2 * (biased - (b_larger ? biased_a : biased_b));
    const std::uint64_t aligned = shift < 64 ? smaller >> shift : 0;
    // H = larger + aligned, 65 bits.
    const std::uint64_t sum = larger + aligned;
    const std::uint64_t carry = sum < larger ? 1 : 0;
    std::uint64_t top = (sum >> carry) | (carry << 63);  // in [2^62, 2^64)
    const std::uint64_t low_top = 1 - (top >> 63);
    top <<= low_top;  // in [2^63, 2^64), units of 2^(2 biased - 2108 + carry - low_top)
    const std::uint64_t rest = top & 0x7FF;
    if (rest + 16 - 0x400 > 32) {  // farther than 16 units from the midpoint 0x400
      const std::uint64_t kept = (top >> 11) + (rest > 0x400 ? 1 : 0);
      // The top bit at 2^(2 biased - 2045 + carry - low_top): the biased
      // exponent is 2 biased - 1022 + carry - low_top, one less in the field
      // since kept carries the implicit bit (and a rounding up into it).
      const auto field = static_cast<std::uint64_t>(2 * biased - 1023 + static_cast<int>(carry) - static_cast<int>(low_top));
      return double_from_bits((field << 52) + kept);
    }
  }
  return round_to_double(add(square(a_bits), square(b_bits)), overflow);
}

// The square root of a positive finite double, correctly rounded to 64 bits
// and then to double, both to nearest with ties to even, as
// extended_square_root_checked below; the common case settled at once. With
// N, q and the double root y of that function (both N and q² in [2^126,
// 2^128)), D = N - q² is taken modulo 2^128 and read as signed: a reading
// below 2^126 in size is the true D, since a wrapped one is at least that.
// With sqrt(N) = q + e, D = e (2q + e); were |e| >= 2^10 - 1, |D| would be at
// least (2^10 - 1)(2q - 2^10 + 1) > 2^11 q - 2^66 >= (q / 2^53 - 4) 2^64. So
// when |D| is below that, sqrt(N) lies within 2^10 - 1 of q: its rounding to
// 64 bits is no midpoint of doubles and rounds to y. About 3 arguments in
// 1000 are left to the full check.
// REQUIRES: value > 0, finite.
inline double extended_square_root(double value);

// The same with every case of the estimate checked in full; the rare
// arguments that extended_square_root cannot settle at once go here.
double extended_square_root_checked(double value);

// The same by integer arithmetic alone, digit by digit; the reference for
// extended_square_root, which only checks a hardware estimate.
double extended_square_root_by_digits(double value);

inline double extended_square_root(double value) {
  assert(value > 0 && value <= 0x1.fffffffffffffp1023);
  const std::uint64_t bits = bits_of(value);
  const int biased = static_cast<int>(bits >> 52);
  const std::uint64_t root_bits = bits_of(std::sqrt(value));
  // Normal arguments only: unpack's normalisation is left to the full check.
  if (biased != 0) {
    const int exponent = biased - 1075;
    const bool odd = (exponent & 1) != 0;
    const std::uint64_t m = ((bits & kFractionMask) | (std::uint64_t{1} << 52)) << (odd ? 1 : 0);
    const int half_exponent = (exponent - (odd ? 1 : 0)) / 2;
    // y's exponent as unpack gives it must be half_exponent - 37 + 11.
    const int root_exponent = static_cast<int>(root_bits >> 52) - 1075;
    if (root_exponent == half_exponent - 26) {
      const std::uint64_t q = ((root_bits & kFractionMask) | (std::uint64_t{1} << 52)) << 11;
      const UInt128 difference = UInt128{m << 10, 0} - multiply(q, q);
      const auto high = static_cast<std::int64_t>(difference.high);
      const std::uint64_t size = high < 0 ? ~static_cast<std::uint64_t>(high) : static_cast<std::uint64_t>(high);
      // |D| <= (size + 1) × 2^64 in either sign (for D < 0, floor(D / 2^64) = -size - 1).
      if (size + 1 < (q >> 53) - 4) return double_from_bits(root_bits);
    }
  }
  return extended_square_root_checked(value);
}

}  // namespace zabs
