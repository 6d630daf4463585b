#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "arithmetic.h"
#include "extended_top_digits.h"
#include "numeric_field.h"
#include "test_support.h"

namespace zabs {
namespace {

// "value|rest" for a field that converts, "none" otherwise.
std::string scanned(const std::string& text) {
  ScannedNumber number = scan_number(text, 0);
  if (!number.converted) return "none";
  return printed(number.value) + "|" + text.substr(number.next);
}

TEST(ScanNumber, FieldSyntax) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"  -12.5e-1x", "-1.25|x"},
      {".5", "0.5|"},
      {"5.", "5|"},
      {"0012.50", "12.5|"},
      {"+7 8", "7| 8"},
      {"\t\v\f\r\n 3", "3|"},
      {".", "none"},
      {"-", "none"},
      {"+.", "none"},
      {"e5", "none"},
      {"", "none"},
      {"   ", "none"},
      {"1.2.3", "1.2|.3"},
      {"2e", "2|"},
      {"2e+", "2|"},
      {"2ex", "2|x"},
      {"2E-x", "2|x"},
      {"1e+3", "1000|"},
      {"+INF", "+INF|"},
      {"-INF", "-INF|"},
      {"+INFINITY", "+INF|INITY"},
      {"-NAN", "-NAN|"},
      {"+NAN7", "+NAN|7"},
      {"INF", "none"},
      {"inf", "none"},
      {"-inf", "none"},
      {"+Inf", "none"},
      {"NaN", "none"},
      {"-IN", "none"},
      {"+NA", "none"},
      {"\xa0" "1", "none"},
      {"0e99999", "0|"},
      {"-0.000e5", "-0|"},
      {"1e400", "1.7976931e+308|"},
      {"1e4932", "1.7976931e+308|"},
      {"1e4933", "1.7976931e+308|"},
      {"1e99999", "1.7976931e+308|"},
      {"1e999999999999999999999999", "1.7976931e+308|"},
      {"-1e400", "-1.7976931e+308|"},
      {"1e-320", "9.9998887e-321|"},
      {"5e-324", "4.9406565e-324|"},
      {"1e-400", "0|"},
      {"-1e-400", "-0|"},
      {"1e-4933", "0|"},
      {"1e-999999999999999999999", "0|"},
      {"0.0001e4933", "1.7976931e+308|"},
  };
  for (const Case& c : cases) EXPECT_EQ(scanned(c.text), c.expected) << "field \"" << c.text << "\"";
}

TEST(ScanNumber, SpecialValuesHaveTheDefaultQuietNanPattern) {
  double value = scan_number("-NAN", 0).value;
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  EXPECT_EQ(bits, 0xFFF8000000000000u);
  EXPECT_TRUE(std::signbit(scan_number("-0", 0).value));
}

TEST(ScanNumber, ReachingTheTopOfTheExtendedRangeStops) {
  for (const char* text : {"2e4932", "1.19e4932", "12e4931", "-2e4932", "11897314953572317651e4913",
                           "1.1897314953572317651e4932"}) {
    try {
      scan_number(text, 0);
      ADD_FAILURE() << text << " did not stop";
    } catch (const FloatingPointTrap& trap) {
      EXPECT_EQ(trap.code, FloatingPointError::overflow) << text;
    }
  }
  // Just below the top, or with an exponent part above 4932: no stop.
  for (const char* text : {"1.18973149535723176502e4932", "1.18973149535723176505e4932", "1.1e4932", "0.1e4933", "1e4933", "2e99999"}) {
    EXPECT_EQ(scanned(text), "1.7976931e+308|") << text;
  }
  EXPECT_THROW(scan_number(std::string(5000, '9'), 0), FloatingPointTrap);
}

// The smallest value that rounds to infinity in the extended format,
// (2^65 - 1) × 2^16319, written out: it stops, and so does anything above
// it; a field below it by one unit in its last digit does not, even when a
// million more digits follow.
TEST(ScanNumber, TheTopOfTheExtendedRangeIsExactForFieldsOfAnyLength) {
  const std::string top = generated::kExtendedTopDigits;
  ASSERT_EQ(top.size(), 4933u);
  ASSERT_EQ(top.substr(0, 20), "11897314953572317650");
  std::string below = top;
  below.back() = static_cast<char>(below.back() - 1);
  const std::string millions(1000000, '9');
  EXPECT_THROW(scan_number(top, 0), FloatingPointTrap);
  EXPECT_THROW(scan_number(top + std::string(1000000, '0'), 0), FloatingPointTrap);
  EXPECT_THROW(scan_number(top.substr(0, 1) + "." + top.substr(1) + "1e4932", 0), FloatingPointTrap);
  EXPECT_THROW(scan_number("000" + top.substr(0, 10) + "." + top.substr(10) + "e4923", 0), FloatingPointTrap);
  EXPECT_EQ(scanned(below + "." + millions), "1.7976931e+308|");
  EXPECT_EQ(scanned("0." + below + millions + "e4933"), "1.7976931e+308|");
  EXPECT_EQ(scanned(top.substr(0, top.size() - 1)), "1.7976931e+308|");  // ten times less
}

TEST(ScanNumber, ManyDigitsAreCorrectlyRounded) {
  // 2^-1074 × 1.5 written out exactly, and a hair above and below a halfway point.
  EXPECT_EQ(scan_number("9007199254740993", 0).value, 9007199254740992.0);  // tie to even
  EXPECT_EQ(scan_number("9007199254740993000000000000000000001e-21", 0).value, 9007199254740994.0);
  EXPECT_EQ(scan_number("1." + std::string(800, '0') + "1", 0).value, 1.0);
  EXPECT_EQ(scan_number("0." + std::string(400, '0') + "1e401", 0).value, 1.0);
  EXPECT_EQ(scan_number(std::string(400, '0') + "12.5", 0).value, 12.5);
}

TEST(ScanNumber, AgreesWithStrtodOnOrdinaryFields) {
  std::mt19937_64 random(12345);
  std::uniform_int_distribution<int> digits(1, 25), point(0, 26), exponent(-340, 320), kind(0, 3);
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    if (kind(random) == 0) text += '-';
    int count = digits(random);
    int where = point(random);
    for (int d = 0; d < count; ++d) {
      if (d == where) text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    if (kind(random) != 0) text += "e" + std::to_string(exponent(random));
    double expected = std::strtod(text.c_str(), nullptr);
    if (std::isinf(expected)) expected = std::copysign(DBL_MAX, expected);
    ScannedNumber number = scan_number(text, 0);
    ASSERT_TRUE(number.converted) << text;
    ASSERT_EQ(number.next, text.size()) << text;
    ASSERT_EQ(std::memcmp(&number.value, &expected, sizeof expected), 0)
        << text << " gave " << number.value << " expected " << expected;
  }
}

// Fields of up to 19 digits next to a halfway point between two doubles,
// where the fast path must notice that its rounding is uncertain, over the
// whole double range: subnormal and overflowing results included.
TEST(ScanNumber, AgreesWithStrtodNextToHalfwayPoints) {
  std::mt19937_64 random(99);
  for (int i = 0; i < 200000; ++i) {
    double low = std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 2100) - 1127);
    if (low == 0 || !std::isfinite(std::nextafter(low, INFINITY))) continue;
    long double midpoint = (static_cast<long double>(low) + std::nextafter(low, INFINITY)) / 2;
    for (int digits : {17, 18, 19}) {
      char text[64];
      std::snprintf(text, sizeof text, "%.*Le", digits - 1, midpoint);
      double expected = std::strtod(text, nullptr);
      double value = scan_number(text, 0).value;
      ASSERT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << text;
    }
  }
}

// Fields at the limits of the one-pass scan: integer and fraction digits
// that share one word or not, exponent parts of up to four digits or more
// or none after the letter and sign,
// runs of eight digits; each scanned from a padded line whose bytes after
// the terminator would continue the field, and compared with strtod.
TEST(ScanNumber, PaddedLinesAtTheLimitsOfTheOnePassScan) {
  const char* const fields[] = {
      "1234567.8", "1234567.89", "12345678.9", "1.2345678", "1.23456789", "0.0000001", "12345670.",
      "7.", "1e0005", "1e00005", "1.5e-0307", "2.5E+9999", "9e-9999", "12345678", "1234567812345678",
      "0.12345678901234567", "-1.2345678901234567e-05", "+.5", "123456781234567812.5e-3",
      "1234567890123456789", "12345678901234567890", "4.9406564584124654e-324", "1.7976931348623157e308",
      "0.00012345678901234567", "-00.0001234567890123456789", "0.000000001234567890123456789",
      "0.00000000000000000000001", "10.000123456789012345678", "2e", "2e+", "7E-", "9e+1234", "-3E7"};
  const std::string filler = "\n99999999.9e+9999";
  for (const char* field : fields) {
    const std::string text = std::string("  ") + field;
    const std::string bytes = text + filler.substr(0, PaddedLine::kPadding);
    const ScannedNumber number = scan_padded_number(PaddedLine(std::string_view(bytes.data(), text.size())), 0);
    double expected = std::strtod(field, nullptr);
    if (std::isinf(expected)) expected = std::copysign(DBL_MAX, expected);
    ASSERT_TRUE(number.converted) << field;
    EXPECT_EQ(number.next, text.size()) << field;
    EXPECT_EQ(std::memcmp(&number.value, &expected, sizeof expected), 0) << field << " gave " << number.value;
  }
}

// Every split of up to 25 digits between the integer part (1 to 17 digits,
// or only zeros) and the fraction, so that the point falls at every place of
// the words that the one-pass scan joins across it: fields of 8, 16, 17 and
// 19 significant digits and just beyond, leading zeros that do or do not
// count against the 19, with and without an exponent part, after runs of 0
// to 17 blanks; each from a padded line whose bytes after the terminator
// would continue the field, and compared with strtod.
TEST(ScanNumber, AgreesWithStrtodAtEveryPlaceOfThePoint) {
  std::mt19937_64 random(2024);
  const std::string filler = "\n9999999999999999";
  for (int integer_digits = 1; integer_digits <= 17; ++integer_digits) {
    for (int fraction_digits = -1; fraction_digits <= 25 - integer_digits; ++fraction_digits) {
      for (int round = 0; round < 40; ++round) {
        // Rounds 0 to 9 keep the integer part at zeros and some fraction
        // digits after the point at zero too.
        const bool leading_zeros = round < 10;
        const int zero_fraction_digits = leading_zeros ? static_cast<int>(random() % 12) : 0;
        std::string field = random() % 2 == 0 ? "-" : "";
        for (int d = 0; d < integer_digits; ++d) {
          field += leading_zeros ? '0' : static_cast<char>('0' + random() % 10);
        }
        if (fraction_digits >= 0) field += '.';  // -1: no point at all
        for (int d = 0; d < fraction_digits; ++d) {
          field += d < zero_fraction_digits ? '0' : static_cast<char>('0' + random() % 10);
        }
        if (round % 3 == 1) field += "e" + std::to_string(static_cast<int>(random() % 61) - 30);
        if (round % 3 == 2) field += "E+" + std::to_string(static_cast<int>(random() % 300));
        const std::string text = std::string(static_cast<std::size_t>(round % 18), ' ') + field;
        const std::string bytes = text + filler.substr(0, PaddedLine::kPadding);
        const ScannedNumber number = scan_padded_number(PaddedLine(std::string_view(bytes.data(), text.size())), 0);
        double expected = std::strtod(field.c_str(), nullptr);
        if (std::isinf(expected)) expected = std::copysign(DBL_MAX, expected);
        ASSERT_TRUE(number.converted) << field;
        ASSERT_EQ(number.next, text.size()) << field;
        ASSERT_EQ(std::memcmp(&number.value, &expected, sizeof expected), 0) << field << " gave " << number.value;
      }
    }
  }
}

// The leading fields of a line: where they end, and whether blanks alone
// separate them, for the usual one blank, runs of blanks around a word's
// length, other white space, no separator at all and fields that stop.
TEST(ScanLeadingFields, SeparatorsAndWhereTheFieldsEnd) {
  struct Case {
    const char* line;
    int count;
    std::size_t end;  // npos when a field does not convert
    bool blank_separated;
    double values[3];
  } cases[] = {
      {"1 2 3 x", 3, 5, true, {1, 2, 3}},
      {"1.5 -2.25e1 +3e-1", 3, 17, true, {1.5, -22.5, 0.3}},
      {"       1       2        3", 3, 25, true, {1, 2, 3}},
      {"        1         2 3", 3, 21, true, {1, 2, 3}},
      {"1\t2 3", 3, 5, false, {1, 2, 3}},
      {"1 \t 2 3", 3, 7, false, {1, 2, 3}},
      {"\v1 2 3", 3, 6, false, {1, 2, 3}},
      {"1 2\r3", 3, 5, false, {1, 2, 3}},
      {"1-2 3", 3, 5, false, {1, -2, 3}},
      {"1 2", 2, 3, true, {1, 2, 0}},
      {"1 2", 3, std::string_view::npos, false, {1, 2, 0}},
      {"1        ", 2, std::string_view::npos, false, {1, 0, 0}},
      {"1 x 3", 3, std::string_view::npos, false, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    const std::string bytes = c.line + std::string(PaddedLine::kPadding, '\0');
    double values[3] = {0, 0, 0};
    double* const targets[] = {&values[0], &values[1], &values[2]};
    bool blank_separated = false;
    const std::size_t end = scan_leading_fields(PaddedLine(std::string_view(bytes.data(), std::strlen(c.line))),
                                                targets, c.count, blank_separated);
    EXPECT_EQ(end, c.end) << '"' << c.line << '"';
    if (end != std::string_view::npos) {
      EXPECT_EQ(blank_separated, c.blank_separated) << '"' << c.line << '"';
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(values[i], c.values[i]) << '"' << c.line << "\" field " << i;
  }
}

TEST(WordToNumber, CommandLineWords) {
  EXPECT_EQ(word_to_number("0.5"), 0.5);
  EXPECT_EQ(printed(word_to_number("-")), "-0");
  EXPECT_EQ(printed(word_to_number("-e")), "-0");
  EXPECT_EQ(printed(word_to_number("+")), "0");
  EXPECT_EQ(printed(word_to_number("e5")), "0");
  EXPECT_EQ(printed(word_to_number("")), "0");
  EXPECT_EQ(word_to_number("1-2"), 1.0);
  EXPECT_EQ(word_to_number("1e400"), DBL_MAX);
  EXPECT_THROW(word_to_number("2e4932"), FloatingPointTrap);
}

}  // namespace
}  // namespace zabs
