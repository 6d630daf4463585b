#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <utility>

#include "extended_precision.h"
#include "uint128.h"

namespace zabs {
namespace {

TEST(UInt128, ProductsAreExact) {
  constexpr std::uint64_t kMax = ~std::uint64_t{0};
  EXPECT_EQ(multiply(kMax, kMax), (UInt128{kMax - 1, 1}));
  EXPECT_EQ(multiply(std::uint64_t{1} << 63, 2), (UInt128{1, 0}));
  EXPECT_EQ(multiply(0xFFFFFFFFu, 0xFFFFFFFFu), (UInt128{0, 0xFFFFFFFE00000001u}));
  std::mt19937_64 random(5);
  for (int i = 0; i < 100000; ++i) {
    const std::uint64_t a = random() >> (random() % 64), b = random() >> (random() % 64);
    const UInt128 product = multiply(a, b);
    ASSERT_EQ(product.low, a * b);
    ASSERT_EQ(product, multiply(b, a));
    // a × (b + 1) = a × b + a, carried across the halves.
    if (b != kMax) {
      ASSERT_EQ(multiply(a, b + 1), (product + UInt128{0, a})) << a << " " << b;
    }
  }
}

TEST(UInt128, ShiftsAndComparisons) {
  const UInt128 value{0x0123456789ABCDEFu, 0xFEDCBA9876543210u};
  EXPECT_EQ(shift_left(value, 4), (UInt128{0x123456789ABCDEFFu, 0xEDCBA98765432100u}));
  EXPECT_EQ(shift_right(value, 68), (UInt128{0, 0x00123456789ABCDEu}));
  EXPECT_EQ(shift_left(value, 64), (UInt128{0xFEDCBA9876543210u, 0}));
  EXPECT_EQ(shift_right(shift_left(value, 0), 0), value);
  EXPECT_TRUE((UInt128{1, 0}) > (UInt128{0, ~std::uint64_t{0}}));
  EXPECT_EQ((UInt128{1, 0}) - (UInt128{0, 1}), (UInt128{0, ~std::uint64_t{0}}));
}

// The square root checks its hardware estimate exactly; the digit-by-digit
// root needs none. They agree on every argument, also where the 64-bit
// rounding lands on a midpoint of doubles (one argument in 2^11).
TEST(ExtendedSquareRoot, AgreesWithTheRootByDigits) {
  std::mt19937_64 random(11);
  for (int i = 0; i < 300000; ++i) {
    double value = double_from_bits(random() >> 1);
    if (!std::isfinite(value) || value == 0) continue;
    ASSERT_EQ(bits_of(extended_square_root(value)), bits_of(extended_square_root_by_digits(value))) << value;
  }
  // The ends of the root's binade: arguments just above and below powers of
  // four and of two, for the smallest and the largest root significand.
  for (double value : {0x1p-1074, 0x1p-1073, 0x1.fffffffffffffp1023, 1.0, 2.0, 0.5, 0x1.fffffffffffffp-1,
                       0x1.0000000000001p0, 0x1.fffffffffffffp0, 0x1.0000000000001p1, 0x1.fffffffffffffp1,
                       0x1p-1022, 0x1.0000000000001p-1022, 0x1.fffffffffffffp-1022, 0x1p1022}) {
    EXPECT_EQ(bits_of(extended_square_root(value)), bits_of(extended_square_root_by_digits(value))) << value;
  }
  EXPECT_EQ(extended_square_root(4.0), 2.0);
  EXPECT_EQ(extended_square_root(0x1p-1074), 0x1p-537);
}

// The quick sum of squares, where it settles one, gives the bits of the full
// way: random parts over its whole range, parts whose exact sum rounded to
// 64 bits lies next to a midpoint of doubles (or on it: the square of an odd
// 27-bit significand), and the ends of its range and of the high words'
// binades.
TEST(SettledSumOfSquares, AgreesWithTheFullSum) {
  std::mt19937_64 random(13);
  long settled = 0, near_midpoints = 0;
  // Returns whether the sum was settled; fails the test on a wrong one.
  const auto check = [&](double a, double b) {
    std::uint64_t larger = magnitude_bits(a), smaller = magnitude_bits(b);
    if (larger < smaller) std::swap(larger, smaller);
    double unscaled = 0;
    if ((larger >> 53) - kLowestSettledBiased >= kSettledBiasedSpan ||
        !settled_sum_of_squares(larger, smaller, unscaled)) {
      return false;
    }
    const double quick = std::ldexp(unscaled, 2 * (static_cast<int>(larger >> 53) - 1053));
    bool overflow = false;
    const double full = round_to_double(add(square(bits_of(a)), square(bits_of(b))), overflow);
    EXPECT_EQ(bits_of(quick), bits_of(full)) << std::hexfloat << a << ", " << b;
    EXPECT_FALSE(overflow);
    ++settled;
    return true;
  };
  const auto part = [&](int exponent, int significant_bits) {
    const std::uint64_t significand = (random() >> (64 - significant_bits)) | (std::uint64_t{1} << (significant_bits - 1));
    return std::ldexp(static_cast<double>(significand), exponent - significant_bits + 1);
  };
  for (int i = 0; i < 300000; ++i) {
    const int exponent = static_cast<int>(random() % 1030) - 515;
    const double a = part(exponent, 53);
    check(a, part(exponent - static_cast<int>(random() % 40), 1 + static_cast<int>(random() % 53)));
    check(a, part(exponent, 27 | 1));
    check(part(exponent, 27), 0.0);
    // The extended sum's last 11 bits within 48 units of the midpoint 0x400.
    const double b = part(exponent - 20 - static_cast<int>(random() % 30), 53);
    const Extended sum = add(square(bits_of(a)), square(bits_of(b)));
    const std::uint64_t rest = sum.significand & 0x7FF;
    if (rest + 48 - 0x400 <= 96) {
      ++near_midpoints;
      check(a, b);
    }
  }
  const double edges[] = {0x1p-511, 0x1.fffffffffffffp-512, 0x1.fffffffffffffp510, 0x1p511, 1.0,
                          0x1.fffffffffffffp0, 0x1.6a09e667f3bcdp0, 0x1.6a09e667f3bccp0, 0x1p-1074, 0x1p-1022, 0.0};
  for (double a : edges) {
    for (double b : edges) {
      for (int scale : {0, -1, -32, -33}) check(a, std::ldexp(b, scale));
    }
  }
  // Most sums are settled, also among those next to a midpoint (the
  // distribution check that the quick way is exercised at all).
  EXPECT_GT(settled, 600000);
  EXPECT_GT(near_midpoints, 10000);
}

}  // namespace
}  // namespace zabs
