#include "extended_precision.h"

#include <cmath>

namespace zabs {

double extended_square_root_checked(double value) {
  const Unpacked argument = unpack(bits_of(value));
  // With an even exponent 2h, the root is sqrt(m) × 2^h. N = m × 2^74 lies
  // in [2^126, 2^128), so its root lies in [2^63, 2^64): the root of the
  // value is sqrt(N) × 2^(h - 37), and rounding sqrt(N) to an integer is
  // rounding the root to 64 bits.
  const bool odd = (argument.exponent & 1) != 0;
  const std::uint64_t m = argument.significand << (odd ? 1 : 0);  // below 2^54
  const int half_exponent = (argument.exponent - (odd ? 1 : 0)) / 2;
  const UInt128 n{m << 10, 0};

  // The estimate: the double root y, correctly rounded by IEEE 754, is
  // q × 2^(h - 48) with q = y's significand × 2^11. It is only a guess here;
  // the tests below verify its place exactly and fall back when it is off.
  const std::uint64_t root_bits = bits_of(std::sqrt(value));
  const Unpacked root = unpack(root_bits);
  if (root.exponent - 11 != half_exponent - 37) return extended_square_root_by_digits(value);
  const std::uint64_t q = root.significand << 11;

  // The doubles next to y are y ± 2^11 units of q (within this binade: q is
  // at least 2^63 and sqrt(N) is too, so a root below y is never in the
  // binade below), and their midpoints with y are q ± 2^10. sqrt(N) rounds
  // to the integer k exactly when k² - k < N <= k² + k (N is an integer, and
  // (k ± 1/2)² = k² ± k + 1/4). It never equals a midpoint, whose square is
  // an odd number times 2^20, while N is a multiple of 2^74.
  const std::uint64_t upper = q + (std::uint64_t{1} << 10);  // below 2^64 - 2^10
  const std::uint64_t lower = q - (std::uint64_t{1} << 10);
  const UInt128 upper_square = multiply(upper, upper);
  const UInt128 lower_square = multiply(lower, lower);
  const bool odd_root = (root.significand & 1) != 0;
  if (n > upper_square + UInt128{0, upper}) return extended_square_root_by_digits(value);  // above y's range
  if (n > upper_square - UInt128{0, upper}) {
    // Rounds to the upper midpoint, which ties to the even of y and its
    // successor.
    return double_from_bits(root_bits + (odd_root ? 1 : 0));
  }
  if (n > lower_square + UInt128{0, lower}) return double_from_bits(root_bits);  // strictly inside
  if (n > lower_square - UInt128{0, lower}) {
    // Rounds to the lower midpoint: the even of y and its predecessor (an
    // odd y is above its binade's bottom, so the predecessor is one ulp down).
    return double_from_bits(root_bits - (odd_root ? 1 : 0));
  }
  return extended_square_root_by_digits(value);
}

double extended_square_root_by_digits(double value) {
  const Unpacked argument = unpack(bits_of(value));
  const bool odd = (argument.exponent & 1) != 0;
  const std::uint64_t m = argument.significand << (odd ? 1 : 0);
  const int half_exponent = (argument.exponent - (odd ? 1 : 0)) / 2;
  const UInt128 n{m << 10, 0};
  // Binary digit by digit, from the top pair of bits of N: after each step
  // `root` is the integer root of the bits of N taken so far and `remainder`
  // their excess over root², at most 2 × root < 2^65; shifted up by two bits
  // it stays below 2^67, so 128 bits hold it.
  std::uint64_t root = 0;
  UInt128 remainder{0, 0};
  for (int i = 63; i >= 0; --i) {
    const std::uint64_t pair = (i >= 32 ? n.high >> (2 * i - 64) : n.low >> (2 * i)) & 3;
    remainder = shift_left(remainder, 2) + UInt128{0, pair};
    // (2·root + 1)² - (2·root)² = 4·root + 1.
    const UInt128 trial = shift_left(UInt128{0, root}, 2) + UInt128{0, 1};
    root <<= 1;
    if (!(remainder < trial)) {
      remainder = remainder - trial;
      root |= 1;
    }
  }
  // sqrt(N) rounds up when N - root² > root (see extended_square_root); the
  // low word then stands for a fraction above one half.
  const bool up = remainder > UInt128{0, root};
  const Extended rounded = round_to_extended(false, half_exponent - 37, UInt128{root, up ? ~std::uint64_t{0} : 0}, false);
  bool overflow = false;
  return round_to_double(rounded, overflow);
}

}  // namespace zabs
