#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "double_layout.h"
#include "number_format.h"
#include "support/number_columns.h"

namespace zabs {
namespace {

using zabs_test::column;
using zabs_test::fast_matches_exact;
using zabs_test::printed;

TEST(FormatNumber, PrintedForms) {
  struct Case {
    double value;
    const char* expected;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {5, "5"},
      {12345678, "12345678"},
      {123456789, "1.2345679e+08"},
      {100000000, "1e+08"},
      {99999999.5, "1e+08"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {10.5, "10.5"},
      {std::sqrt(5.0), "2.236068"},
      {1.00390625, "1.0039062"},
      {-1.2345678e-308, "-1.2345678e-308"},
      {DBL_MAX, "1.7976931e+308"},
      {-4.9406564584124654e-324, "-4.9406565e-324"},
      {1e100, "1e+100"},
      {0.000123456789, "0.00012345679"},
      {std::numeric_limits<double>::infinity(), "+INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
      {std::numeric_limits<double>::quiet_NaN(), "+NAN"},
      {-std::numeric_limits<double>::quiet_NaN(), "-NAN"},
  };
  for (const Case& c : cases) EXPECT_EQ(printed(c.value), c.expected) << c.value;
}

TEST(FormatNumber, FillsFifteenColumns) {
  EXPECT_EQ(column(5), "              5");
  EXPECT_EQ(column(std::numeric_limits<double>::infinity()), "           +INF");
}

// glibc prints exactly; zabs must agree digit for digit on every finite double.
TEST(FormatNumber, AgreesWithPrintfOnRandomDoubles) {
  std::mt19937_64 random(2024);
  std::uniform_int_distribution<int> digits(1, 9);
  for (int i = 0; i < 300000; ++i) {
    double value;
    if (i % 2 == 0) {
      value = double_from_bits(random());
      if (!std::isfinite(value)) continue;
    } else {
      // Short decimals, which land on and near rounding boundaries.
      value = std::ldexp(static_cast<double>(random() % 100000000 + 1), 0) *
              std::pow(10.0, static_cast<int>(random() % 40) - 20 - digits(random));
    }
    char expected[64];
    std::snprintf(expected, sizeof expected, "%15.8g", value);
    ASSERT_EQ(column(value), expected) << "bits of " << value;
  }
}

}  // namespace
}  // namespace zabs

namespace zabs {
namespace {

// The fast printer must give the bytes of the exact one, also next to
// halfway points, where it has to notice its own uncertainty.
TEST(FormatNumber, FastPathAgreesWithTheExactConversion) {
  std::mt19937_64 random(77);
  for (int i = 0; i < 1000000; ++i) {
    const double value = double_from_bits(random());
    ASSERT_TRUE(fast_matches_exact(value)) << value;
    // A halfway point d1...d8 5 × 10^k and its neighbours.
    double halfway = (static_cast<double>(random() % 90000000 + 10000000) + 0.5) *
                     std::pow(10.0, static_cast<int>(random() % 600) - 300);
    ASSERT_TRUE(fast_matches_exact(halfway)) << halfway;
    ASSERT_TRUE(fast_matches_exact(std::nextafter(halfway, 0.0))) << halfway;
    ASSERT_TRUE(fast_matches_exact(std::nextafter(halfway, INFINITY))) << halfway;
  }
  for (double value : {1.00390625, 99999999.5, 9999999.5, 0.5, 4.9406564584124654e-324, DBL_MAX}) {
    EXPECT_TRUE(fast_matches_exact(value)) << value;
  }
}

// Two numbers printed together as a record's columns, the second field
// inside the first one's room: the same bytes as two single calls, also when
// one of them takes the exact way (special values, subnormals, halfway
// points) and the other does not.
TEST(FormatTwoNumbers, AgreesWithSingleCalls) {
  std::mt19937_64 random(91);
  const double fixed[] = {0.0, -0.0, INFINITY, -INFINITY, NAN, 4.9406564584124654e-324, 2.2250738585072014e-308,
                          DBL_MAX, 99999999.5, 12345678.5, 1.00390625, -1e-5, 123456789};
  auto value = [&](int i) {
    if (i % 3 == 0) return fixed[random() % std::size(fixed)];
    std::uint64_t bits = random();
    const double v = double_from_bits(bits);
    return i % 3 == 1 ? v : std::ldexp(v, -static_cast<int>(bits >> 60));
  };
  for (int i = 0; i < 300000; ++i) {
    const double first = value(i), second = value(i / 3);
    char record[kNumberWidth + 1 + kFieldRoom];
    std::memset(record, 'x', sizeof record);
    format_two_numbers(first, second, record, record + kNumberWidth + 1);
    char single[2][kFieldRoom];
    format_number(first, single[0]);
    format_number(second, single[1]);
    ASSERT_EQ(std::string(record, kNumberWidth), std::string(single[0], kNumberWidth)) << first;
    ASSERT_EQ(std::string(record + kNumberWidth + 1, kNumberWidth), std::string(single[1], kNumberWidth)) << second;
  }
}

// Next to powers of ten and 8-digit rounding boundaries the decimal exponent
// is easiest to misjudge, above all among the subnormals, where a power of
// ten rounded to double lies far from the value it stands for. In every
// decade of the double range: the power itself, the boundaries next to it
// (9.9999999|5 and 1.0000000|5) and random boundaries, each with the doubles
// a few units in the last place around it.
TEST(FormatNumber, AgreesWithTheExactConversionAtPowersAndBoundaries) {
  std::mt19937_64 random(1316);
  auto around = [&](const std::string& decimal) {
    double centre = std::strtod(decimal.c_str(), nullptr);
    double value = centre;
    for (int i = 0; i < 6; ++i) value = std::nextafter(value, 0.0);
    for (int i = 0; i <= 12; ++i, value = std::nextafter(value, INFINITY)) {
      for (double signed_value : {value, -value}) {
        ASSERT_TRUE(fast_matches_exact(signed_value)) << decimal << " step " << i;
      }
    }
  };
  for (int k = -324; k <= 308; ++k) {
    const std::string exponent = "e" + std::to_string(k);
    around("1" + exponent);
    around("9.99999995" + exponent);
    around("1.00000005" + exponent);
    for (int i = 0; i < 20; ++i) {
      around(std::to_string(random() % 90000000 + 10000000) + "5e" + std::to_string(k - 8));
    }
  }
  // The value that showed the fault: the double nearest 1e-316.
  EXPECT_EQ(printed(9.9999998365971443e-317), "9.9999998e-317");
  EXPECT_EQ(printed(-9.9999998365971443e-317), "-9.9999998e-317");
}

// Each binary exponent has its own table entry, and each subnormal its own
// shift to the leading one: in every binade the smallest and largest
// significands, those next to the binade's power of ten, and random ones.
TEST(FormatNumber, AgreesWithTheExactConversionInEveryBinade) {
  std::mt19937_64 random(4711);
  auto agree = [](std::uint64_t bits) { return fast_matches_exact(double_from_bits(bits)); };
  constexpr std::uint64_t kFraction = kFractionMask;
  for (std::uint64_t biased = 1; biased <= std::uint64_t{kLargestBiasedExponent}; ++biased) {
    const std::uint64_t binade = biased << kFractionBits;
    for (std::uint64_t fraction : {std::uint64_t{0}, std::uint64_t{1}, kFraction - 1, kFraction}) {
      ASSERT_TRUE(agree(binade | fraction)) << biased;
    }
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(agree(binade | (random() & kFraction))) << biased;
  }
  for (int length = 1; length <= 52; ++length) {  // subnormals with `length` significant bits
    const std::uint64_t top = std::uint64_t{1} << (length - 1);
    ASSERT_TRUE(agree(top)) << length;
    ASSERT_TRUE(agree(2 * top - 1)) << length;
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(agree(top | (random() & (top - 1)))) << length;
  }
  // Where a binade's values reach the next power of ten.
  for (int k = -323; k <= 308; ++k) {
    double power = std::strtod(("1e" + std::to_string(k)).c_str(), nullptr);
    const std::uint64_t bits = bits_of(power);
    for (std::uint64_t step = 0; step < 8; ++step) {
      ASSERT_TRUE(agree(bits + step)) << k;
      ASSERT_TRUE(agree(bits - step)) << k;
    }
  }
}

// The field is laid out per form (each fixed exponent, and the exponent
// forms with two and three exponent digits) and count of digits shown: every
// one of them, both signs, against printf.
TEST(FormatNumber, EveryLayoutAgreesWithPrintf) {
  const int exponents[] = {-310, -100, -99, -10, -6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 99, 100, 300};
  for (int exponent : exponents) {
    for (int shown = 1; shown <= 8; ++shown) {
      // d1 ... d(shown), none of them 0, times 10^(exponent - shown + 1).
      std::string decimal = "1.";
      for (int i = 2; i <= shown; ++i) decimal += static_cast<char>('0' + (i * 7 + exponent + 200) % 9 + 1);
      decimal += "e" + std::to_string(exponent);
      for (const std::string& text : {decimal, "-" + decimal}) {
        const double value = std::strtod(text.c_str(), nullptr);
        char expected[64];
        std::snprintf(expected, sizeof expected, "%15.8g", value);
        EXPECT_EQ(column(value), expected) << text;
        char exact[kFieldRoom] = {};
        format_number_exactly(value, exact);
        EXPECT_EQ(std::string(exact, kNumberWidth), expected) << text;
      }
    }
  }
}

}  // namespace
}  // namespace zabs
