#include "conversion/numeric_field.h"

#include <charconv>
#include <cstdint>
#include <limits>

#include "conversion/arithmetic.h"
#include "platform/extended_arithmetic.h"

namespace zabs {

namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Powers of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kLargestExactPower = 22;
constexpr std::uint64_t kLargestExactInteger = std::uint64_t{1} << 53;
constexpr int kMaxAccumulatedDigits = 19;
// Exponent parts beyond this are kept at it: every such field is far outside
// both the double and the extended range, whatever its digits.
constexpr std::int64_t kExponentCap = std::int64_t{1} << 40;
// Fields whose exponent part exceeds this never stop the run.
constexpr std::int64_t kLargestStoppingExponent = 4932;
// Decimal exponent of the top of the extended range (about 1.19e4932).
constexpr std::int64_t kExtendedTopExponent = 4932;

double with_sign(double magnitude, bool negative) { return negative ? -magnitude : magnitude; }

// Positions and facts of a decimal field, gathered in one pass over it.
struct DecimalField {
  std::size_t mantissa_begin = 0;
  std::size_t mantissa_end = 0;
  std::size_t digits_end = 0;   // end of the text handed to the exact conversion
  std::size_t field_end = 0;
  std::uint64_t leading = 0;    // the first significant digits as an integer
  int leading_count = 0;        // how many significant digits `leading` holds
  bool truncated = false;       // more significant digits than `leading` holds
  std::int64_t scale = 0;       // value = leading × 10^scale when not truncated
  std::int64_t magnitude = 0;   // decimal exponent of the first significant digit
  bool any_nonzero = false;
  std::int64_t exponent = 0;    // the exponent part as written (0 when absent)
};

// Reads the mantissa and exponent that start at `p`; false when the field has
// no digit.
bool read_decimal_field(std::string_view text, std::size_t p, DecimalField& field) {
  const std::size_t n = text.size();
  field.mantissa_begin = p;
  bool seen_point = false;
  bool any_digit = false;
  std::int64_t integer_digits = 0;  // significant digits before the point
  std::int64_t zeros_after_point = 0;  // zeros after the point before the first significant digit
  for (; p < n; ++p) {
    char c = text[p];
    if (is_digit(c)) {
      any_digit = true;
      if (c != '0' || field.any_nonzero) {
        field.any_nonzero = true;
        if (field.leading_count < kMaxAccumulatedDigits) {
          field.leading = field.leading * 10 + static_cast<std::uint64_t>(c - '0');
          ++field.leading_count;
          if (seen_point) --field.scale;
        } else {
          if (c != '0') field.truncated = true;
          if (!seen_point) ++field.scale;
        }
        if (!seen_point) ++integer_digits;
      } else if (seen_point) {
        ++zeros_after_point;
        --field.scale;
      }
    } else if (c == '.' && !seen_point) {
      seen_point = true;
    } else {
      break;
    }
  }
  if (!any_digit) return false;
  field.mantissa_end = field.digits_end = field.field_end = p;
  field.magnitude = integer_digits > 0 ? integer_digits - 1 : -zeros_after_point - 1;

  if (p < n && (text[p] == 'e' || text[p] == 'E')) {
    std::size_t q = p + 1;
    bool negative_exponent = false;
    if (q < n && (text[q] == '+' || text[q] == '-')) {
      negative_exponent = text[q] == '-';
      ++q;
    }
    std::int64_t exponent = 0;
    bool any_exponent_digit = false;
    for (; q < n && is_digit(text[q]); ++q) {
      any_exponent_digit = true;
      exponent = exponent * 10 + (text[q] - '0');
      if (exponent > kExponentCap) exponent = kExponentCap;
    }
    // The letter and its sign belong to the field even without digits.
    field.field_end = q;
    if (any_exponent_digit) {
      field.digits_end = q;
      field.exponent = negative_exponent ? -exponent : exponent;
    }
  }
  field.scale += field.exponent;
  field.magnitude += field.exponent;
  return true;
}

// The value of a field with at most 19 significant digits and a small power
// of ten, exact by a single correctly rounded operation; false otherwise.
bool exact_small_value(const DecimalField& field, double& value) {
  if (field.truncated || field.leading > kLargestExactInteger) return false;
  if (field.scale < -kLargestExactPower || field.scale > kLargestExactPower) return false;
  double digits = static_cast<double>(field.leading);
  value = field.scale < 0 ? digits / kExactPowersOfTen[-field.scale]
                          : digits * kExactPowersOfTen[field.scale];
  return true;
}

// True when the field's value rounds to infinity in extended precision.
bool reaches_extended_top(std::string_view digits, std::int64_t magnitude) {
  if (magnitude != kExtendedTopExponent) return magnitude > kExtendedTopExponent;
  Extended value = 0;
  auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return result.ec == std::errc::result_out_of_range;
}

double decimal_value(std::string_view text, const DecimalField& field) {
  if (!field.any_nonzero) return 0.0;
  double value = 0.0;
  if (exact_small_value(field, value)) return value;
  std::string_view digits = text.substr(field.mantissa_begin, field.digits_end - field.mantissa_begin);
  auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (result.ec != std::errc::result_out_of_range) return value;
  if (field.magnitude < 0) return 0.0;  // below the smallest subnormal
  if (field.exponent <= kLargestStoppingExponent && reaches_extended_top(digits, field.magnitude)) {
    throw FloatingPointTrap{FloatingPointError::overflow};
  }
  return std::numeric_limits<double>::max();
}

}  // namespace

ScannedNumber scan_number(std::string_view text, std::size_t position) {
  const std::size_t n = text.size();
  std::size_t p = position;
  while (p < n && is_white_space(text[p])) ++p;
  if (p == n) return {false, 0.0, p};

  bool negative = false;
  if (text[p] == '+' || text[p] == '-') {
    negative = text[p] == '-';
    ++p;
    std::string_view word = text.substr(p, 3);
    if (word == "INF") return {true, with_sign(std::numeric_limits<double>::infinity(), negative), p + 3};
    if (word == "NAN") return {true, with_sign(std::numeric_limits<double>::quiet_NaN(), negative), p + 3};
  }

  DecimalField field;
  if (!read_decimal_field(text, p, field)) return {false, 0.0, p};
  return {true, with_sign(decimal_value(text, field), negative), field.field_end};
}

double word_to_number(std::string_view word) {
  ScannedNumber number = scan_number(word, 0);
  if (number.converted) return number.value;
  return !word.empty() && word.front() == '-' ? -0.0 : 0.0;
}

}  // namespace zabs
