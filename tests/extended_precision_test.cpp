#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "conversion/extended_precision.h"
#include "port/uint128.h"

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
  for (double value : {0x1p-1074, 0x1p-1073, 0x1.fffffffffffffp1023, 1.0, 2.0, 0.5, 0x1.fffffffffffffp-1}) {
    EXPECT_EQ(bits_of(extended_square_root(value)), bits_of(extended_square_root_by_digits(value))) << value;
  }
  EXPECT_EQ(extended_square_root(4.0), 2.0);
  EXPECT_EQ(extended_square_root(0x1p-1074), 0x1p-537);
}

}  // namespace
}  // namespace zabs
