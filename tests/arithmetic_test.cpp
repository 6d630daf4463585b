#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <cstdio>
#include <optional>
#include <random>
#include <string>

#include "arithmetic.h"
#include "endings.h"
#include "extended_precision.h"
#include "support/number_columns.h"

namespace zabs {
namespace {

using zabs_test::printed;

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::numeric_limits<double>::quiet_NaN();

std::string printed_bits(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits_of(value)));
  return text;
}

// The bits of operation(a, b), or the word of the fault that stops it.
std::string outcome(double (*operation)(double, double), double a, double b) {
  const double result = operation(a, b);
  return is_fault(result) ? zabs::library::fault_word(static_cast<int>(fault_code(result))) : printed_bits(result);
}

// The printed magnitude, or the word of the fault that stops it.
std::string magnitude_of(double real, double imag) {
  const double result = magnitude(real, imag);
  return is_fault(result) ? zabs::library::fault_word(static_cast<int>(fault_code(result))) : printed(result);
}

TEST(Arithmetic, Magnitudes) {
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

// Operands where rounding to 64 bits first changes the double, in the sum of
// squares, in the root, and in the step; the results are the x87 unit's.
// Every platform must give these bits.
TEST(Arithmetic, DoubleRoundingAsTheExtendedUnitDoesIt) {
  struct Case {
    double a, b, expected;
  };
  const Case magnitudes[] = {
      {0x1.999a0b94ba61fp+10, 0x1.174c9a0c43e64p-13, 0x1.999a0b94ba636p+10},  // the sum
      {0x1.b316dcb6e4372p+7, 0x1.ff9375ddc35d2p-15, 0x1.b316dcb6e449ep+7},
      {0x1.7063a693f9b13p+8, 0x1.fe153b370e46ap-10, 0x1.7063a6940fc36p+8},
      {0x1.103a20416a6a9p+6, 0x1.b6458878d0391p-2, 0x1.103b810ca9ccep+6},
      {0x1.8e17560083808p+17, 0x1.dd543deabd6a2p-3, 0x1.8e175600849eap+17},  // the root
      {0x1.7c4e72e5238bep+17, 0x1.1272a7cb3d49p-7, 0x1.7c4e72e5238c4p+17},
      {0x1.3391e6d4643ap+2, 0x1.3d9568907346bp-11, 0x1.3391e6fd61c6p+2},
      {0x1.94b9566b9571p+2, 0x1.82d4903504186p-12, 0x1.94b9567723438p+2},
  };
  for (const Case& c : magnitudes) EXPECT_EQ(magnitude(c.a, c.b), c.expected) << c.a << ", " << c.b;
  const Case steps[] = {
      {0x1.5d16254f59dc6p-1, 0x1.8e417277ff27p-25, 0x1.5d1626dd9b4eep-1},
      {0x1.6bf674f2639f2p+6, 0x1.f5aedaa5000ep-15, 0x1.6bf6849fda744p+6},
      {0x1.dfa666025146p-6, 0x1.19a75875ffd08p-28, 0x1.dfa66a68eea7ep-6},
      {0x1.cbad6aa0d9703p+0, 0x1.ca201ac3ff8b5p-23, 0x1.cbad6e3519a5cp+0},
  };
  for (const Case& c : steps) EXPECT_EQ(add_step(c.a, c.b), c.expected) << c.a << ", " << c.b;
}

// The inline way gives the full way's bits or stop on every operand: random
// bit patterns, parts of every size and at the ends of the inline range
// (2^-511 and 2^511, where one test sends the rest away), with signs.
TEST(Arithmetic, InlineMagnitudeAgreesWithTheFullWay) {
  const auto agree = [&](double a, double b) {
    EXPECT_EQ(outcome(magnitude, a, b), outcome(magnitude_in_full, a, b)) << std::hexfloat << a << ", " << b;
  };
  std::mt19937_64 random(17);
  for (int i = 0; i < 200000; ++i) {
    agree(double_from_bits(random()), double_from_bits(random()));
    const double a = std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 1100) - 603);
    agree(a, std::ldexp(a, -static_cast<int>(random() % 70)) * (1 + std::ldexp(static_cast<double>(random() >> 40), -24)));
  }
  const double edges[] = {0x1p-511, 0x1.fffffffffffffp-512, 0x1.fffffffffffffp510, 0x1p511, 0x1.0000000000001p-511,
                          0x1p-1074, 0x1p-1022, 0.0, kInf, kNan, 1.0, 0x1.fffffffffffffp0};
  for (double a : edges) {
    for (double b : edges) {
      for (double sign : {1.0, -1.0}) agree(sign * a, b);
    }
  }
}

// The same for add_step's double sum: random operands of alike and of very
// different sizes, and the edges of its test: the error exactly at its bound
// ulp(s) (1/2 - 2^-11) and one double either side, a power-of-two sum, the
// lowest sum it takes (2^-958) and the largest operands (2^1001 and below).
TEST(Arithmetic, SettledAddStepAgreesWithTheFullWay) {
  const auto agree = [&](double a, double b) {
    for (double sign : {1.0, -1.0}) {
      EXPECT_EQ(outcome(add_step, sign * a, sign * b), outcome(add_step_in_full, sign * a, sign * b))
          << std::hexfloat << sign * a << ", " << sign * b;
    }
  };
  std::mt19937_64 random(19);
  for (int i = 0; i < 200000; ++i) {
    agree(double_from_bits(random()), double_from_bits(random()));
    const double a = std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 2100) - 1100);
    const double b = std::ldexp(static_cast<double>(random() >> (11 + random() % 53)), std::ilogb(a) - static_cast<int>(random() % 80));
    agree(a, (random() & 1) != 0 ? b : -b);
  }
  const double bound = 0x1p-53 - 0x1p-63;  // ulp(1.5) (1/2 - 2^-11)
  for (double step : {bound, std::nextafter(bound, 0.0), std::nextafter(bound, 1.0), 0x1p-53, 0x1p-54}) {
    agree(1.5, step);
    agree(1.5, -step);
    agree(1.0, step);
    agree(std::ldexp(1.5, -958), std::ldexp(step, -958));
    agree(std::ldexp(1.5, -959), std::ldexp(step, -959));
  }
  for (double big : {0x1p1001, 0x1.fffffffffffffp1000, 0x1p1000}) {
    agree(big, 1.0);
    agree(big, -big / 3);
  }
}

TEST(Arithmetic, AddStepInExtendedThenRoundedToDouble) {
  EXPECT_EQ(add_step(10, 0.5), 10.5);
  EXPECT_EQ(add_step(0.1, 0.2), 0.30000000000000004);
  // 1 + 2^-53 + 2^-64 ties to even in extended (1 + 2^-53), which ties to
  // even again as a double: 1. A direct double sum would give 1 + 2^-52.
  EXPECT_EQ(add_step(1.0, 0x1p-53 + 0x1p-64), 1.0);
  EXPECT_EQ(1.0 + (0x1p-53 + 0x1p-64), 1.0 + 0x1p-52);
  EXPECT_EQ(add_step(DBL_MAX, 0x1p969), DBL_MAX);  // rounds back into range
  EXPECT_EQ(outcome(add_step, DBL_MAX, DBL_MAX), "Overflow");
  EXPECT_EQ(outcome(add_step, -DBL_MAX, -0x1p971), "Overflow");
}

// A fault value given to an operation is its result, so that one test of a
// line's last result finds the first fault of its steps.
TEST(Arithmetic, AFaultValuePassesThroughTheOperations) {
  const double overflow = fault_value(FloatingPointError::overflow);
  const double domain = fault_value(FloatingPointError::domain);
  EXPECT_EQ(outcome(magnitude, overflow, 3), "Overflow");
  EXPECT_EQ(outcome(magnitude, 3, -overflow), "Overflow");
  EXPECT_EQ(outcome(magnitude, domain, overflow), "Domain");
  EXPECT_EQ(outcome(magnitude, -NAN, overflow), "Overflow");
  EXPECT_EQ(outcome(add_step, overflow, 1), "Overflow");
  EXPECT_EQ(outcome(add_step, 1, overflow), "Overflow");
  EXPECT_FALSE(is_fault(std::numeric_limits<double>::signaling_NaN()));
  EXPECT_FALSE(is_fault(-NAN));
}

}  // namespace
}  // namespace zabs
