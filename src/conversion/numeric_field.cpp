#include "conversion/numeric_field.h"

#include <charconv>
#include <cstring>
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
// Powers of ten that the extended format holds exactly (5^27 < 2^64).
constexpr Extended kExactExtendedPowersOfTen[] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
    1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
    1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
constexpr std::int64_t kLargestExactExtendedPower = 27;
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
  std::size_t digits_end = 0;   // end of the text handed to the exact conversion
  std::size_t field_end = 0;
  std::uint64_t significand = 0;  // the significant digits, while there are at most 19
  int significant_digits = 0;     // from the first nonzero digit on
  std::int64_t scale = 0;         // value = significand × 10^scale
  std::int64_t magnitude = 0;     // decimal exponent of the first significant digit
  std::int64_t exponent = 0;      // the exponent part as written (0 when absent)
};

// Consumes a run of digits from `p`, adding them to `significand`; returns
// their count.
std::int64_t take_digits(std::string_view text, std::size_t& p, std::uint64_t& significand) {
  const std::size_t begin = p;
  while (p < text.size() && is_digit(text[p])) {
    significand = significand * 10 + static_cast<std::uint64_t>(text[p] - '0');
    ++p;
  }
  return static_cast<std::int64_t>(p - begin);
}

std::size_t skip_zeros(std::string_view text, std::size_t p) {
  while (p < text.size() && text[p] == '0') ++p;
  return p;
}

// Reads the mantissa and exponent that start at `p`; false when the field has
// no digit.
bool read_decimal_field(std::string_view text, std::size_t p, DecimalField& field) {
  const std::size_t n = text.size();
  field.mantissa_begin = p;
  p = skip_zeros(text, p);
  bool any_digit = p > field.mantissa_begin;
  // The significand wraps when there are more than 19 digits; it is used
  // only when there are not.
  std::int64_t integer_digits = take_digits(text, p, field.significand);
  std::int64_t fraction_zeros = 0;
  std::int64_t fraction_digits = 0;
  if (p < n && text[p] == '.') {
    const std::size_t point = ++p;
    if (integer_digits == 0) {
      p = skip_zeros(text, p);
      fraction_zeros = static_cast<std::int64_t>(p - point);
    }
    fraction_digits = take_digits(text, p, field.significand);
    any_digit = any_digit || p > point;
  }
  if (!any_digit && integer_digits == 0) return false;
  std::int64_t significant = integer_digits + fraction_digits;
  field.significant_digits = significant > kMaxAccumulatedDigits ? kMaxAccumulatedDigits + 1
                                                                 : static_cast<int>(significant);
  field.digits_end = field.field_end = p;

  if (p < n && (text[p] == 'e' || text[p] == 'E')) {
    std::size_t q = p + 1;
    bool negative_exponent = false;
    if (q < n && (text[q] == '+' || text[q] == '-')) {
      negative_exponent = text[q] == '-';
      ++q;
    }
    std::int64_t exponent = 0;
    const std::size_t exponent_begin = q;
    for (; q < n && is_digit(text[q]); ++q) {
      exponent = exponent * 10 + (text[q] - '0');
      if (exponent > kExponentCap) exponent = kExponentCap;
    }
    // The letter and its sign belong to the field even without digits.
    field.field_end = q;
    if (q > exponent_begin) {
      field.digits_end = q;
      field.exponent = negative_exponent ? -exponent : exponent;
    }
  }
  field.scale = field.exponent - fraction_zeros - fraction_digits;
  field.magnitude = field.exponent + (integer_digits > 0 ? integer_digits - 1 : -fraction_zeros - 1);
  return true;
}

// Multiplies or divides by 10^|scale| in extended precision, |scale| at most
// twice the largest exact power.
Extended scale_extended(Extended value, std::int64_t scale) {
  std::int64_t size = scale < 0 ? -scale : scale;
  while (size > 0) {
    std::int64_t step = size > kLargestExactExtendedPower ? kLargestExactExtendedPower : size;
    Extended power = kExactExtendedPowersOfTen[step];
    value = scale < 0 ? value / power : value * power;
    size -= step;
  }
  return value;
}

// The value of a field with at most 19 significant digits and a moderate
// power of ten, computed with at most two correctly rounded operations;
// false where that cannot be certain to round as the exact value does.
bool fast_value(const DecimalField& field, double& value) {
  if (field.significant_digits > kMaxAccumulatedDigits) return false;
  std::int64_t scale = field.scale;
  if (field.significand <= kLargestExactInteger && scale >= -kLargestExactPower &&
      scale <= kLargestExactPower) {
    // Both operands exact as doubles: one rounding, the right one.
    double digits = static_cast<double>(field.significand);
    value = scale < 0 ? digits / kExactPowersOfTen[-scale] : digits * kExactPowersOfTen[scale];
    return true;
  }
  if (scale < -2 * kLargestExactExtendedPower || scale > 2 * kLargestExactExtendedPower) return false;
  // The significand and the powers are exact in extended precision; the at
  // most two roundings stay within 2 units of its last place. Rounding that
  // to double is right unless it lies that close to a halfway point between
  // two doubles, where the 11 bits that double drops are 0x400.
  Extended scaled = scale_extended(static_cast<Extended>(field.significand), scale);
  std::uint64_t bits;
  std::memcpy(&bits, &scaled, sizeof bits);
  std::uint64_t dropped = bits & 0x7FF;
  if (dropped >= 0x400 - 4 && dropped <= 0x400 + 4) return false;
  value = static_cast<double>(scaled);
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
  if (field.significant_digits == 0) return 0.0;
  double value = 0.0;
  if (fast_value(field, value)) return value;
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
