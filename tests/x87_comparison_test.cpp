// The integer extended arithmetic against the x87 unit's, on millions of
// random and crafted operands: the halfway cases of each rounding, the
// overflow edges, subnormal sums and NaN signs.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "arithmetic.h"
#include "extended_precision.h"
#include "extended_top_digits.h"
#include "numeric_field.h"
#include "support/x87_reference.h"

namespace zabs {
namespace {

namespace x87 = zabs_test::x87;

// The result bits, or the fault: two outcomes are equal only when both
// stop with the same code or both give the same bits.
struct BitsOrStop {
  bool stopped;
  std::uint64_t bits;
  bool operator==(const BitsOrStop&) const = default;
};

BitsOrStop outcome(const std::function<double()>& operation) {
  const double result = operation();
  if (is_fault(result)) return {true, static_cast<std::uint64_t>(fault_code(result))};
  return {false, bits_of(result)};
}

std::string hex(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%a (0x%016llx)", value, static_cast<unsigned long long>(bits_of(value)));
  return text;
}

class X87Comparison : public ::testing::Test {
 protected:
  void SetUp() override { x87::establish_settings(); }

  // Compares magnitude and add_step on one pair of operands.
  ::testing::AssertionResult agree(double a, double b) {
    ++compared_;
    const BitsOrStop mine = outcome([&] { return magnitude(a, b); });
    const BitsOrStop theirs = outcome([&] { return x87::magnitude(a, b); });
    if (!(mine == theirs)) {
      return ::testing::AssertionFailure() << "magnitude(" << hex(a) << ", " << hex(b) << "): " << mine.stopped
                                           << " " << std::hex << mine.bits << " vs " << theirs.stopped << " "
                                           << theirs.bits;
    }
    const BitsOrStop sum = outcome([&] { return add_step(a, b); });
    const BitsOrStop x87_sum = outcome([&] { return x87::add_step(a, b); });
    if (!(sum == x87_sum)) {
      return ::testing::AssertionFailure() << "add_step(" << hex(a) << ", " << hex(b) << "): " << sum.stopped << " "
                                           << std::hex << sum.bits << " vs " << x87_sum.stopped << " " << x87_sum.bits;
    }
    return ::testing::AssertionSuccess();
  }

  double random_double(int low_exponent, int high_exponent, int significant_bits = 53) {
    const std::uint64_t significand = (random_() >> (64 - significant_bits)) | (std::uint64_t{1} << (significant_bits - 1));
    const int exponent = std::uniform_int_distribution<int>(low_exponent, high_exponent)(random_);
    const double value = std::ldexp(static_cast<double>(significand), exponent - significant_bits + 1);
    return (random_() & 1) != 0 ? -value : value;
  }

  std::mt19937_64 random_{20240611};
  long compared_ = 0;
};

TEST_F(X87Comparison, RandomBitPatterns) {
  for (int i = 0; i < 1000000; ++i) {
    const double a = double_from_bits(random_()), b = double_from_bits(random_());
    ASSERT_TRUE(agree(a, b));
  }
}

TEST_F(X87Comparison, RandomOperandsOfEveryRange) {
  // Exponents from the subnormal squares to the overflow of the sum, parts
  // of alike and of very different sizes.
  for (int i = 0; i < 2000000; ++i) {
    const int centre = std::uniform_int_distribution<int>(-1074, 1023)(random_);
    const int spread = 1 << std::uniform_int_distribution<int>(0, 7)(random_);
    const double a = random_double(std::max(-1074, centre - spread), std::min(1023, centre + spread));
    const double b = random_double(std::max(-1074, centre - spread), std::min(1023, centre + spread));
    ASSERT_TRUE(agree(a, b));
  }
  EXPECT_GE(compared_, 2000000);
}

TEST_F(X87Comparison, HalfwayCasesOfEachRounding) {
  for (int i = 0; i < 500000; ++i) {
    // An odd 33-bit significand squares to 65 or 66 bits: a 64-bit rounding
    // exactly at or next to its tie. An odd 27-bit one squares to 53 or 54
    // bits: the rounding to double at or next to its tie.
    const int bits = (i & 1) != 0 ? 33 : 27;
    const double a = random_double(-600, 500, bits);
    ASSERT_TRUE(agree(a, 0.0));
    // A small second part that lands near the last kept bit of the sum, or
    // of its double, in either rounding.
    const int place = static_cast<int>(std::floor(std::log2(std::fabs(a))));
    const int offset = std::uniform_int_distribution<int>(20, 45)(random_);
    const double b = random_double(place - offset, place - offset, std::uniform_int_distribution<int>(1, 12)(random_));
    ASSERT_TRUE(agree(a, b));
    // Sums of doubles whose exact value has a bit at or near the 64-bit and
    // the 53-bit rounding places.
    const double c = random_double(place - 70, place - 5, std::uniform_int_distribution<int>(1, 53)(random_));
    ASSERT_TRUE(agree(a, c));
    ASSERT_TRUE(agree(std::ldexp(a, 20), c));
  }
}

TEST_F(X87Comparison, SquareRootsNextToDoubleMidpoints) {
  // One double in 2^11 has a root whose 64-bit rounding is a midpoint of
  // doubles, so random arguments find a thousand such ties in two million.
  for (int i = 0; i < 2000000; ++i) {
    const double sum = std::fabs(random_double(-1074, 1023));
    ASSERT_EQ(bits_of(extended_square_root(sum)), bits_of(x87::square_root(sum))) << hex(sum);
  }
}

TEST_F(X87Comparison, OverflowEdges) {
  const double edge = 0x1p512;
  for (int i = 0; i < 50000; ++i) {
    // Parts next to 2^512, and pairs whose sum of squares is next to
    // 2^1024 - 2^970.
    std::uint64_t step = random_() % 64;
    const double a = double_from_bits(bits_of(edge) - 32 + step);
    ASSERT_TRUE(agree(a, 0.0));
    const double b = random_double(400, 511);
    const double scaled = b * 0x1p-512;
    const double rest = 0x1p512 * std::sqrt(1 - scaled * scaled);
    for (int k = -8; k <= 8; ++k) ASSERT_TRUE(agree(double_from_bits(bits_of(rest) + k), b));
    // add_step next to the largest double.
    const double near_top = double_from_bits(bits_of(DBL_MAX) - random_() % 8);
    const double push = random_double(960, 975, std::uniform_int_distribution<int>(1, 53)(random_));
    ASSERT_TRUE(agree(near_top, push));
    ASSERT_TRUE(agree(-near_top, -push));
  }
}

TEST_F(X87Comparison, SubnormalSums) {
  for (int i = 0; i < 500000; ++i) {
    const double a = random_double(-1074, -500, std::uniform_int_distribution<int>(1, 53)(random_));
    const double b = random_double(-1074, -500, std::uniform_int_distribution<int>(1, 53)(random_));
    ASSERT_TRUE(agree(a, b));
    ASSERT_TRUE(agree(a, 0.0));
  }
}

TEST_F(X87Comparison, SpecialValuesAndNanSigns) {
  const std::uint64_t patterns[] = {
      0x7FF8000000000000, 0xFFF8000000000000, 0x7FF8000000000001, 0xFFF8000000000001, 0x7FF0000000000001,
      0xFFF0000000000002, 0x7FF4000000000000, 0x7FFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF, 0x7FF0000000000000,
      0xFFF0000000000000, 0x0000000000000000, 0x8000000000000000, 0x0000000000000001, 0x8000000000000001,
      0x000FFFFFFFFFFFFF, 0x0010000000000000, 0x7FEFFFFFFFFFFFFF, 0xFFEFFFFFFFFFFFFF, 0x3FF0000000000000,
      0x5FF0000000000000, 0x5FEFFFFFFFFFFFFF, 0x1FF0000000000000,
      // The ends of the inline magnitude's range: 2^-511 and 2^511, and
      // the doubles next to them.
      0x2000000000000000, 0x1FFFFFFFFFFFFFFF, 0x5FE0000000000000, 0x5FDFFFFFFFFFFFFF, 0xDFDFFFFFFFFFFFFF,
  };
  for (std::uint64_t a : patterns) {
    for (std::uint64_t b : patterns) EXPECT_TRUE(agree(double_from_bits(a), double_from_bits(b)));
  }
}

TEST_F(X87Comparison, TopOfTheExtendedRange) {
  // Fields whose first digit has the place 10^4932: the boundary's digits
  // cut short, changed in one digit, or followed by more, with the point
  // anywhere and leading zeros.
  const std::string boundary = generated::kExtendedTopDigits;
  for (int i = 0; i < 6000; ++i) {
    std::string digits = boundary;
    switch (i % 4) {
      case 0: digits.resize(1 + random_() % boundary.size()); break;
      case 1: digits += std::string(1 + random_() % 30, static_cast<char>('0' + random_() % 10)); break;
      default: {
        const std::size_t place = random_() % (i % 4 == 2 ? 40 : boundary.size());
        char& digit = digits[place];
        digit = static_cast<char>(random_() % 2 == 0 ? std::max('0', static_cast<char>(digit - 1))
                                                     : std::min('9', static_cast<char>(digit + 1)));
        digits.resize(std::max<std::size_t>(place + 1, random_() % (boundary.size() + 10)), '7');
      }
    }
    const std::size_t point = 1 + random_() % digits.size();
    std::string text = std::string(random_() % 3, '0') + digits.substr(0, point) + "." + digits.substr(point) + "e" +
                       std::to_string(4932 - static_cast<long>(point) + 1);
    const bool stops = outcome([&] { return scan_number(text, 0).value; }).stopped;
    ASSERT_EQ(stops, x87::reaches_extended_top(text)) << text.substr(0, 100) << "... of " << text.size();
  }
}

}  // namespace
}  // namespace zabs
