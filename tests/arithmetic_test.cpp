#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>

#include "conversion/arithmetic.h"
#include "platform/extended_arithmetic.h"
#include "test_support.h"

namespace zabs {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::numeric_limits<double>::quiet_NaN();

// The printed magnitude, or the word of the fault that stops it.
std::string magnitude_of(double real, double imag) {
  try {
    return printed(magnitude(real, imag));
  } catch (const FloatingPointTrap& trap) {
    return floating_point_error_word(trap.code);
  }
}

class Arithmetic : public ::testing::Test {
 protected:
  void SetUp() override { establish_arithmetic_settings(); }
};

TEST_F(Arithmetic, Magnitudes) {
  struct Case {
    double real, imag;
    const char* expected;
  } cases[] = {
      {3, 4, "5"},
      {6, 8, "10"},
      {1, 2, "2.236068"},
      {-3, -4, "5"},
      {-0.0, -0.0, "0"},
      {1.3407807929942596e154, 0, "1.3407808e+154"},
      {0x1p512, 0, "Overflow"},
      {0, -0x1p512, "Overflow"},
      {1e154, 1e154, "Overflow"},
      {1e200, 0, "Overflow"},
      {1e-160, 0, "9.9999443e-161"},
      {1e-170, 0, "0"},
      {4.9406564584124654e-324, 0, "0"},
      {kInf, 0, "+INF"},
      {-kInf, 0, "+INF"},
      {1e200, kInf, "+INF"},
      {kInf, kNan, "+NAN"},
      {kNan, 0, "+NAN"},
      {-kNan, 0, "Domain"},
      {0, -kNan, "Domain"},
      // Two NaNs of different signs: the x87 sum of the two (equal-significand)
      // quiet NaNs is the positive one, whatever the order.
      {kNan, -kNan, "+NAN"},
      {-kNan, kNan, "+NAN"},
      {-kNan, -kNan, "Domain"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(magnitude_of(c.real, c.imag), c.expected) << c.real << ", " << c.imag;
  }
}

TEST_F(Arithmetic, MagnitudeRoundsTheSumToDoubleBeforeTheRoot) {
  // The sum of squares is stored as a double, then its extended root is
  // rounded to double: compare with that model computed step by step.
  for (double real : {0.1, 1.0 / 3, 12345.678, 7e-200, 3e150}) {
    for (double imag : {0.7, 2.0 / 3, 1e-5, 9e-201}) {
      Extended sum = static_cast<Extended>(real) * real + static_cast<Extended>(imag) * imag;
      double stored = static_cast<double>(sum);
      double expected = static_cast<double>(std::sqrt(static_cast<Extended>(stored)));
      EXPECT_EQ(magnitude(real, imag), expected) << real << ", " << imag;
    }
  }
}

TEST_F(Arithmetic, AddStepInExtendedThenRoundedToDouble) {
  EXPECT_EQ(add_step(10, 0.5), 10.5);
  EXPECT_EQ(add_step(0.1, 0.2), 0.30000000000000004);
  // 1 + 2^-53 + 2^-64 ties to even in extended (1 + 2^-53), which ties to
  // even again as a double: 1. A direct double sum would give 1 + 2^-52.
  EXPECT_EQ(add_step(1.0, 0x1p-53 + 0x1p-64), 1.0);
  EXPECT_EQ(1.0 + (0x1p-53 + 0x1p-64), 1.0 + 0x1p-52);
  EXPECT_EQ(add_step(DBL_MAX, 0x1p969), DBL_MAX);  // rounds back into range
  EXPECT_THROW(add_step(DBL_MAX, DBL_MAX), FloatingPointTrap);
  EXPECT_THROW(add_step(-DBL_MAX, -0x1p971), FloatingPointTrap);
}

TEST(FloatingPointErrorWords, NameEachCode) {
  EXPECT_STREQ(floating_point_error_word(FloatingPointError::domain), "Domain");
  EXPECT_STREQ(floating_point_error_word(FloatingPointError::divide_by_zero), "Divide by 0");
  EXPECT_STREQ(floating_point_error_word(FloatingPointError::overflow), "Overflow");
  EXPECT_STREQ(floating_point_error_word(FloatingPointError::partial_loss_of_precision),
               "Partial loss of precision");
}

}  // namespace
}  // namespace zabs
