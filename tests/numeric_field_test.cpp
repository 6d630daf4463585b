#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "arithmetic.h"
#include "double_layout.h"
#include "extended_top_digits.h"
#include "numeric_field.h"
#include "support/number_columns.h"

namespace zabs {
namespace {

using zabs_test::printed;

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
  const std::uint64_t bits = zabs::bits_of(value);
  EXPECT_EQ(bits, 0xFFF8000000000000u);
  EXPECT_TRUE(std::signbit(scan_number("-0", 0).value));
}

TEST(ScanNumber, ReachingTheTopOfTheExtendedRangeStops) {
  for (const char* text : {"2e4932", "1.19e4932", "12e4931", "-2e4932", "11897314953572317651e4913",
                           "1.1897314953572317651e4932"}) {
    const double value = scan_number(text, 0).value;
    EXPECT_TRUE(is_fault(value) && fault_code(value) == FloatingPointError::overflow) << text;
  }
  // Just below the top, or with an exponent part above 4932: no stop.
  for (const char* text : {"1.18973149535723176502e4932", "1.18973149535723176505e4932", "1.1e4932", "0.1e4933", "1e4933", "2e99999"}) {
    EXPECT_EQ(scanned(text), "1.7976931e+308|") << text;
  }
  EXPECT_TRUE(is_fault(scan_number(std::string(5000, '9'), 0).value));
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
  EXPECT_TRUE(is_fault(scan_number(top, 0).value));
  EXPECT_TRUE(is_fault(scan_number(top + std::string(1000000, '0'), 0).value));
  EXPECT_TRUE(is_fault(scan_number(top.substr(0, 1) + "." + top.substr(1) + "1e4932", 0).value));
  EXPECT_TRUE(is_fault(scan_number("000" + top.substr(0, 10) + "." + top.substr(10) + "e4923", 0).value));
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

// odd × 2^power (power at least -1075) written out exactly as "0.DIGITSeN":
// its digits are odd × 5^-power, times 10^power, for a negative power, and
// odd × 2^power otherwise. Digits may be appended to the text's mantissa.
std::string exact_decimal(std::uint64_t odd, int power) {
  std::string digits;  // lowest digit first, as values 0 to 9
  for (; odd != 0; odd /= 10) digits += static_cast<char>(odd % 10);
  const int factor = power < 0 ? 5 : 2;
  for (int i = 0; i < std::abs(power); ++i) {
    int carry = 0;
    for (char& digit : digits) {
      const int product = digit * factor + carry;
      digit = static_cast<char>(product % 10);
      carry = product / 10;
    }
    for (; carry != 0; carry /= 10) digits += static_cast<char>(carry % 10);
  }
  std::string text = "0.";
  for (auto d = digits.rbegin(); d != digits.rend(); ++d) text += static_cast<char>('0' + *d);
  const int places = static_cast<int>(digits.size()) + std::min(power, 0);
  text.erase(text.find_last_not_of('0') + 1);  // the last digit is then not zero
  return text + "e" + std::to_string(places);
}

// Points halfway between two neighbouring doubles, written out in all their
// digits (up to 767 significant ones), and a hair above and below them: the
// conversion must compare with the exact value far beyond the 19th digit.
// Their first 17 to 19 digits, which the fast path must find uncertain
// where they lie next to the midpoint, read as strtod reads them.
// Over the whole range: between zero and the smallest subnormal, among the
// subnormals, across the smallest normal, between powers of two, and
// between the largest finite double and 2^1024 (all three read as the
// largest double there, with no stop).
TEST(ScanNumber, HalfwayPointsWrittenOutInFull) {
  struct Midpoint {
    std::uint64_t low;  // the lower double's integer significand: low × 2^exponent
    int exponent;
  };
  std::vector<Midpoint> midpoints = {
      {0, -1074},                                   // zero and the smallest subnormal
      {1, -1074},                                   // the two smallest subnormals
      {(std::uint64_t{1} << 52) - 1, -1074},        // the largest subnormal and the smallest normal
      {(std::uint64_t{1} << 52), -1074},            // the smallest normal and the next
      {(std::uint64_t{1} << 53) - 1, -52},          // below 2 and 2
      {(std::uint64_t{1} << 52), -52},              // 1 and the next
      {(std::uint64_t{1} << 53) - 2, 971},          // the largest double's lower neighbour and it
      {(std::uint64_t{1} << 53) - 1, 971},          // the largest double and 2^1024
  };
  std::mt19937_64 random(7);
  for (int i = 0; i < 200; ++i) {
    const int exponent = static_cast<int>(random() % 2045) - 1074;  // normal and subnormal
    const std::uint64_t low = exponent == -1074 ? random() >> 12 : (random() >> 11) | (std::uint64_t{1} << 52);
    midpoints.push_back({low, exponent});
  }
  for (const Midpoint& m : midpoints) {
    const double low = std::ldexp(static_cast<double>(m.low), m.exponent);
    const double high = std::ldexp(static_cast<double>(m.low + 1), m.exponent);
    const double even = (m.low % 2 == 0) ? low : high;
    const bool top = !std::isfinite(high);
    // (2 × low + 1) × 2^(exponent - 1), whose factors are odd and at most 2^54.
    const std::string exact = exact_decimal(2 * m.low + 1, m.exponent - 1);
    const std::size_t e = exact.find('e');
    std::string below = exact;
    below[e - 1] = static_cast<char>(below[e - 1] - 1);
    below.insert(e, 30, '9');
    std::string above = exact;
    above.insert(e, std::string(40, '0') + "1");
    const struct {
      const std::string& text;
      double expected;
    } cases[] = {{exact, top ? DBL_MAX : even}, {below, low}, {above, top ? DBL_MAX : high}};
    for (const std::size_t digits : {17, 18, 19}) {
      const std::string text = exact.substr(0, std::min(e, 2 + digits)) + exact.substr(e);
      double expected = std::strtod(text.c_str(), nullptr);
      if (std::isinf(expected)) expected = DBL_MAX;
      const double value = scan_number(text, 0).value;
      ASSERT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << text;
    }
    for (const auto& c : cases) {
      for (const char* sign : {"", "-"}) {
        const std::string text = sign + c.text;
        const double expected = *sign == '-' ? -c.expected : c.expected;
        const double value = scan_number(text, 0).value;
        ASSERT_EQ(std::memcmp(&value, &expected, sizeof value), 0)
            << text.substr(0, 40) << "... (" << text.size() << " characters) gave " << value;
      }
    }
  }
}

// Fields of 20 to 800 digits, with leading zeros, the point anywhere and
// exponent parts that bring the value to any place of the double range and
// beyond it, against strtod.
TEST(ScanNumber, AgreesWithStrtodOnLongFields) {
  std::mt19937_64 random(31);
  for (int i = 0; i < 20000; ++i) {
    const int count = 20 + static_cast<int>(random() % (i % 10 == 0 ? 781 : 40));
    const int zeros = static_cast<int>(random() % 4 == 0 ? random() % 30 : 0);
    const int point = static_cast<int>(random() % static_cast<std::uint64_t>(count + 1));
    std::string text = random() % 2 == 0 ? "-" : "";
    for (int d = 0; d < count; ++d) {
      if (d == point) text += '.';
      text += d < zeros ? '0' : static_cast<char>('0' + random() % 10);
    }
    const int leading = point - zeros;  // the place of the first digit, roughly
    const int exponent = static_cast<int>(random() % 700) - 350 - leading;
    text += "e" + std::to_string(exponent);
    double expected = std::strtod(text.c_str(), nullptr);
    if (std::isinf(expected)) expected = std::copysign(DBL_MAX, expected);
    const double value = scan_number(text, 0).value;
    ASSERT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << text;
  }
}

// Exponent parts far beyond any range, with mantissas of more than 19
// digits, some of them making up for the exponent part.
TEST(ScanNumber, LongFieldsWithHugeExponentParts) {
  const std::string digits = "1234567890123456789012345";
  const struct {
    std::string text;
    double expected;
  } cases[] = {
      {digits + "e99999999999", DBL_MAX},
      {digits + "e-99999999999", 0.0},
      {"-" + digits + "e99999999999999999999", -DBL_MAX},
      {"0." + std::string(100000, '0') + digits + "e100000", 0.1234567890123456789012345},
      {digits + std::string(100000, '0') + "e-100024", 1.234567890123456789012345},
      {"0." + std::string(5000, '0') + "1" + "e5001", 1.0},
      {"0." + std::string(5000, '0') + "1" + "e4600", 0.0},
      {"0." + std::string(5000, '0') + "2" + "e9934", DBL_MAX},  // 2e4933: no stop
  };
  for (const auto& c : cases) {
    const double value = scan_number(c.text, 0).value;
    EXPECT_EQ(std::memcmp(&value, &c.expected, sizeof value), 0) << c.text.substr(0, 40) << " gave " << value;
  }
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
// whole double range: subnormal and overflowing results included. The
// midpoint is exact where long double is wider than double (halves and
// their sum need 54 bits); where it is double itself, as on 32-bit ARM, the
// fields are those of doubles, and the next test covers the midpoints.
TEST(ScanNumber, AgreesWithStrtodNextToHalfwayPoints) {
  std::mt19937_64 random(99);
  for (int i = 0; i < 200000; ++i) {
    double low = std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 2100) - 1127);
    if (low == 0 || !std::isfinite(std::nextafter(low, INFINITY))) continue;
    long double midpoint = static_cast<long double>(low) / 2 + static_cast<long double>(std::nextafter(low, INFINITY)) / 2;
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
  EXPECT_TRUE(is_fault(word_to_number("2e4932")));
}

}  // namespace
}  // namespace zabs
