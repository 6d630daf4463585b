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
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "double_layout.h"
#include "uint128.h"

namespace zabs {

// sign × significand × 2^exponent; the significand is zero or in [2^63, 2^64).
struct Extended {
  bool negative = false;
  int exponent = 0;
  std::uint64_t significand = 0;
};

constexpr std::uint64_t kTopBit = std::uint64_t{1} << 63;

// A finite double's magnitude as an integer significand in [2^52, 2^53) and
// an exponent, subnormals normalised: |value| = significand × 2^exponent.
// REQUIRES: the bits are of a finite nonzero double.
struct Unpacked {
  std::uint64_t significand;
  int exponent;
};
inline Unpacked unpack(std::uint64_t bits) {
  const int biased = biased_exponent(bits);
  const std::uint64_t fraction = bits & kFractionMask;
  assert(biased <= kLargestBiasedExponent && (biased != 0 || fraction != 0));
  if (biased != 0) return {fraction | kImplicitBit, biased - kExponentBias - kFractionBits};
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
// - The larger magnitude a sits in the high word, a.significand × 2^64, and
//   b below it, shifted by the exponent difference d.
// - For d <= 64 all of b fits in the 128 bits, and the sum or difference is
//   exact.
// - For d > 64, b is below 2^64 × 2^-65 of the high word's unit, so the bits
//   shifted out only decide a tie in the rounding: they are kept as
//   `sticky`.
// - A difference then borrows one unit of the lowest bit, so that the 128
//   bits hold the floor of the exact result with a nonzero amount below.
// - Such a difference is at least 2^63 - 2^-1 units of the high word, so
//   normalising moves it up by at most one bit, shifting in a zero.
// - The exact value then still lies strictly between the shifted floor and
//   the next multiple of two units.
// - The rounding test looks only at whether the low word exceeds or equals
//   one half (2^63, an even number), so it decides the same for all of
//   those values.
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
    const std::uint64_t bits = (static_cast<std::uint64_t>(top + kExponentBias - 1) << kFractionBits) + rounded;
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

// The parts that settled_sum_of_squares takes are a double's bits moved up
// by one, the sign bit shifted out: magnitudes of doubles order as these
// do, and the biased exponent is the top 11 bits. The larger part's lies in
// [512, 1534), the part in [2^-511, 2^511): then the sum of squares lies in
// [2^-1022, 2^1023), a normal double, and stays below 2^1023 (1 + 2^-62)
// after its roundings, which rounds to at most 2^1023: no overflow.
constexpr unsigned kLowestSettledBiased = 1023 - 511;
constexpr unsigned kSettledBiasedSpan = 2 * 511;

inline std::uint64_t magnitude_bits(double part) { return bits_of(part) << 1; }

// The sum of the squares of two doubles, each square and the sum rounded to
// 64 bits and the sum then to double, as `unscaled` × 4^(biased - 1053)
// with `unscaled` in [2^60, 2^63) and biased the larger part's exponent
// field; false when the top words of the squares leave the rounding open
// (about 1 sum in 70; round_to_double(add(square(a), square(b))) then
// decides). The scale is left for the caller, which needs the root alone.
//
// - A part is m × 2^(biased - 1085), with m its significand × 2^10, in
//   [2^62, 2^63).
// - Its square's high word h = floor(m² / 2^64) is in [2^60, 2^62 - 2^10],
//   in units u = 2^(2 biased - 2106).
// - The smaller's is shifted into the larger's units, and H, their sum, is
//   below 2^63 - 2^10.
// - The exact sum of squares lies in [H, H + 2) units: each high word leaves
//   out less than one unit, and the shift of the smaller less than one minus
//   what its high word left out (a smaller square shifted by 64 or more is
//   below 1/4 unit).
// - The three roundings to 64 bits move the sum by at most 2^-64 of each
//   square and of the rounded squares' sum, at most 2^-63 (1 + 2^-65) of the
//   sum, below 2^63 units: less than 1 + 2^-65 units in all.
// - So the sum rounded to 64 bits, S', lies strictly between H - 2 and
//   H + 4 units.
// - Rounding to nearest is monotonic: when those two integers convert to the
//   same double (IEEE 754 rounds the conversion to nearest, ties to even, as
//   the extended unit's store does), every value between them rounds to it,
//   S' / u too.
// - S is then that double times u (4^(biased - 1053)), as S is normal.
// REQUIRES: larger >= smaller, both from magnitude_bits, and larger's
// biased exponent in [kLowestSettledBiased, kLowestSettledBiased +
// kSettledBiasedSpan).
inline bool settled_sum_of_squares(std::uint64_t larger, std::uint64_t smaller, double& unscaled) {
  static_assert(std::numeric_limits<double>::is_iec559, "conversions to double must round to nearest");
  const std::uint64_t biased = larger >> 53, smaller_biased = smaller >> 53;
  assert(larger >= smaller && biased - kLowestSettledBiased < kSettledBiasedSpan);
  const std::uint64_t m_larger = ((larger << 10) | kTopBit) >> 1, m_smaller = ((smaller << 10) | kTopBit) >> 1;
  const std::uint64_t high_larger = multiply(m_larger, m_larger).high;
  const std::uint64_t high_smaller = multiply(m_smaller, m_smaller).high;
  // A zero or subnormal smaller part (biased 0, the larger's at least 512)
  // is always shifted by 64 or more, whatever its m reads as.
  const std::uint64_t shift = 2 * (biased - smaller_biased);
  const std::uint64_t sum = high_larger + (shift < 64 ? high_smaller >> shift : 0);
  // Both in [2^60 - 2, 2^63): exact as signed integers.
  const double below = static_cast<double>(static_cast<std::int64_t>(sum - 2));
  const double above = static_cast<double>(static_cast<std::int64_t>(sum + 4));
  if (below != above) return false;
  unscaled = above;
  return true;
}

// The square root of a positive normal double S, its bits given, correctly
// rounded to 64 bits and then to double, as extended_square_root; or false
// when this check cannot settle it (about 1 argument in 1000).
//
// - IEEE 754 rounds the double root y correctly.
// - With S = F × 2^2h, F in [1, 4), and y = Y × 2^(h - 52), Y in
//   [2^52, 2^53) (sqrt(F) < 2 - 2^-53 never rounds up to 2),
//   sqrt(F) 2^52 = Y + e with |e| <= 1/2.
// - D = F 2^104 - Y² = e (2Y + e) is at most Y + 1/4 in size, so the
//   difference taken modulo 2^64 and read as signed is D.
// - F 2^104 is S's 53-bit significand moved up by 52 (or 53 for an odd
//   exponent), and modulo 2^64 that is the bits moved up alike, as only
//   fraction bits remain.
// - Were |e| >= 1/2 - 2^-12, |D| would be at least
//   (1/2 - 2^-12)(2Y - 1/2) > Y - Y/2^11 - 1/4 > Y - 2^42 - 2 = bound, as
//   Y < 2^53; so |D| <= bound gives |e| < 1/2 - 2^-12.
// - In the frame where the root rounded to 64 bits is an integer k in
//   [2^63, 2^64], sqrt(S) then lies within 2^11 |e| < 2^10 - 1/2 of
//   q = 2^11 Y, and k within less than 2^10 of q.
// - That is strictly between the midpoints q ± 2^10 of y and its
//   neighbours, so k rounds to y.
// - For Y = 2^52, sqrt(S) >= y, so k is never in the finer binade below.
// REQUIRES: bits of a positive normal double.
inline bool settled_square_root(std::uint64_t bits, double& root) {
  static_assert(std::numeric_limits<double>::is_iec559 && FLT_EVAL_METHOD == 0,
                "std::sqrt must be the correctly rounded double square root");
  assert(biased_exponent(bits) >= 1 && biased_exponent(bits) <= kLargestBiasedExponent);
  const double y = std::sqrt(double_from_bits(bits));
  const std::uint64_t significand = (bits_of(y) & kFractionMask) | kImplicitBit;
  const std::uint64_t odd = ~(bits >> 52) & 1;  // the biased exponent is even
  const std::uint64_t difference = ((bits << 52) << odd) - significand * significand;
  const std::uint64_t bound = significand - ((std::uint64_t{1} << 42) + 2);
  // -bound <= D <= bound, one unsigned comparison.
  if (difference + bound > 2 * bound) return false;
  root = y;
  return true;
}

// The square root of a positive finite double, correctly rounded to 64 bits
// and then to double, both to nearest with ties to even.
// REQUIRES: value > 0, finite.
inline double extended_square_root(double value);

// The same with every case of a hardware estimate checked in full; the rare
// arguments that settled_square_root cannot settle go here.
double extended_square_root_checked(double value);

// The same by integer arithmetic alone, digit by digit; the reference for
// the two above, which only check a hardware estimate.
double extended_square_root_by_digits(double value);

inline double extended_square_root(double value) {
  assert(value > 0 && value <= 0x1.fffffffffffffp1023);
  const std::uint64_t bits = bits_of(value);
  double root;
  // Normal arguments only: subnormal ones are left to the full check.
  if (biased_exponent(bits) != 0 && settled_square_root(bits, root)) return root;
  return extended_square_root_checked(value);
}

}  // namespace zabs
