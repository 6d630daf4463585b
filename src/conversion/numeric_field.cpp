#include "conversion/numeric_field.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

#include "conversion/arithmetic.h"
#include "conversion/powers_of_ten.h"
#include "platform/extended_arithmetic.h"

namespace zabs {

namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A significand of at most 19 digits is exact in 64 bits.
constexpr int kMaxExactDigits = 19;
// Scales for which significand × 10^scale is a normal double for every
// significand of 1 to 19 digits.
constexpr std::int64_t kLowestFastScale = -307;
constexpr std::int64_t kHighestFastScale = 288;
// Exponent parts beyond this are kept at it: every such field is far outside
// both the double and the extended range, whatever its digits.
constexpr std::int64_t kExponentCap = std::int64_t{1} << 40;
// Fields whose exponent part exceeds this never stop the run.
constexpr std::int64_t kLargestStoppingExponent = 4932;
// Decimal exponent of the top of the extended range (about 1.19e4932).
constexpr std::int64_t kExtendedTopExponent = 4932;

// Powers of ten that a double holds exactly, and the integers it holds exactly.
constexpr double kExactPowersOfTen[] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr std::int64_t kLargestExactPower = 22;
constexpr std::uint64_t kLargestExactInteger = std::uint64_t{1} << 53;

constexpr int kDoubleExponentBias = 1023;
constexpr int kLargestBiasedExponent = 2046;
constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << 52) - 1;

constexpr std::uint64_t kPowersOfTenUpToEight[] = {1,      10,      100,      1000,     10000,
                                                   100000, 1000000, 10000000, 100000000};

double with_sign(double magnitude, bool negative) { return negative ? -magnitude : magnitude; }

// The 8 bytes from `p` as a little-endian word; bytes at or past `end` read
// as 0, which is no digit. Near the end the word is the last 8 bytes of the
// text shifted down, so that nothing before `first` or from `end` on is read.
inline std::uint64_t load_eight(const char* first, const char* p, const char* end) {
  std::uint64_t word = 0;
  const std::ptrdiff_t available = end - p;
  if (available >= 8) {
    std::memcpy(&word, p, 8);
  } else if (available > 0 && end - first >= 8) {
    std::memcpy(&word, end - 8, 8);
    word >>= 8 * (8 - available);
  } else {
    for (const char* q = end; q > p;) word = (word << 8) | static_cast<unsigned char>(*--q);
  }
  return word;
}

// How many of the word's bytes, from the lowest, are digits.
inline int leading_digit_count(std::uint64_t word) {
  // Digits become 0 to 9; every other byte becomes 10 or more.
  std::uint64_t values = word ^ 0x3030303030303030u;
  // The high bit of each byte is set where the value is 10 or more. A carry
  // can only leave a byte that is already no digit, so the lowest marked
  // byte is right.
  std::uint64_t marks = ((values + 0x7676767676767676u) | values) & 0x8080808080808080u;
  return marks == 0 ? 8 : std::countr_zero(marks) / 8;
}

// The value of the `count` (1 to 8) digit characters in the low bytes of
// `word`, the first in the lowest byte.
inline std::uint64_t digits_value(std::uint64_t word, int count) {
  word <<= 8 * (8 - count);  // the digits move up; the bytes below read as zeros
  word = ((word & 0x0F0F0F0F0F0F0F0Fu) * 2561) >> 8;
  word = ((word & 0x00FF00FF00FF00FFu) * 6553601) >> 16;
  return ((word & 0x0000FFFF0000FFFFu) * 42949672960001u) >> 32;
}

// Consumes a run of digits from `p`, eight at a time, appending them to
// `significand` (which wraps after 19 digits).
inline const char* take_digits(const char* first, const char* p, const char* end,
                               std::uint64_t& significand) {
  for (;;) {
    std::uint64_t word = load_eight(first, p, end);
    int count = leading_digit_count(word);
    if (count == 0) return p;
    significand = significand * kPowersOfTenUpToEight[count] + digits_value(word, count);
    p += count;
    if (count < 8) return p;
  }
}

// The mantissa and exponent of a decimal field.
struct DecimalField {
  std::size_t mantissa_begin = 0;
  std::size_t mantissa_end = 0;
  std::size_t digits_end = 0;  // end of the text for the exact conversion
  std::size_t field_end = 0;
  std::int64_t digit_count = 0;   // every mantissa digit, leading zeros included
  std::uint64_t significand = 0;  // their value, while there are at most 19
  std::int64_t exponent = 0;      // the exponent part as written (0 when absent)
  std::int64_t scale = 0;         // value = significand × 10^scale
};

// Reads the mantissa and exponent that start at `p`; false when the field has
// no digit.
inline bool read_decimal_field(std::string_view text, std::size_t position, DecimalField& field) {
  const char* const first = text.data();
  const char* const end = first + text.size();
  const char* p = first + position;
  field.mantissa_begin = position;
  p = take_digits(first, p, end, field.significand);
  std::int64_t fraction_digits = 0;
  std::int64_t integer_digits = p - (first + position);
  if (p != end && *p == '.') {
    const char* fraction = ++p;
    p = take_digits(first, p, end, field.significand);
    fraction_digits = p - fraction;
  }
  field.digit_count = integer_digits + fraction_digits;
  if (field.digit_count == 0) return false;
  field.mantissa_end = field.digits_end = field.field_end = static_cast<std::size_t>(p - first);

  if (p != end && (*p | 0x20) == 'e') {
    const char* q = p + 1;
    bool negative_exponent = false;
    if (q != end && (*q == '+' || *q == '-')) {
      negative_exponent = *q == '-';
      ++q;
    }
    const char* const exponent_begin = q;
    std::int64_t exponent = 0;
    for (; q != end && is_digit(*q); ++q) {
      exponent = exponent * 10 + (*q - '0');
      if (exponent > kExponentCap) exponent = kExponentCap;
    }
    // The letter and its sign belong to the field even without digits.
    field.field_end = static_cast<std::size_t>(q - first);
    if (q != exponent_begin) {
      field.digits_end = field.field_end;
      field.exponent = negative_exponent ? -exponent : exponent;
    }
  }
  field.scale = field.exponent - fraction_digits;
  return true;
}

// The value of a field of at most 19 digits whose scale keeps it a normal
// double: the significand times the tabulated 64-bit power of ten, in 128
// bits. The power's rounding leaves the product within 2^64 of the exact
// value once its top bit is bit 127, so the 53-bit rounding is certain
// unless the 11 bits below the kept ones lie within one unit of the halfway
// pattern 0x400; then it returns false.
bool fast_value(const DecimalField& field, double& value) {
  if (field.digit_count > kMaxExactDigits || field.scale < kLowestFastScale ||
      field.scale > kHighestFastScale) {
    return false;
  }
  if (field.significand <= kLargestExactInteger && field.scale >= -kLargestExactPower &&
      field.scale <= kLargestExactPower) {
    // Both operands exact as doubles: one correctly rounded operation.
    double digits = static_cast<double>(field.significand);
    value = field.scale < 0 ? digits / kExactPowersOfTen[-field.scale] : digits * kExactPowersOfTen[field.scale];
    return true;
  }
  const BinaryPower& power = powers_of_ten()[static_cast<int>(field.scale)];
  Product product = multiply(field.significand, power.significand);
  const std::uint64_t high_word = static_cast<std::uint64_t>(product >> 64);
  const int shift = high_word != 0 ? std::countl_zero(high_word)
                                   : 64 + std::countl_zero(static_cast<std::uint64_t>(product));
  product <<= shift;
  const std::uint64_t top = static_cast<std::uint64_t>(product >> 64);
  const std::uint64_t below = top & 0x7FF;
  if (below >= 0x400 - 1 && below <= 0x400 + 1) return false;
  std::uint64_t mantissa = (top >> 11) + (below > 0x400 ? 1 : 0);
  int exponent = 127 + power.exponent - shift;  // value = mantissa × 2^(exponent - 52)
  if (mantissa == std::uint64_t{1} << 53) {
    mantissa >>= 1;
    ++exponent;
  }
  const int biased = exponent + kDoubleExponentBias;
  if (biased < 1 || biased > kLargestBiasedExponent) return false;
  std::uint64_t bits = (static_cast<std::uint64_t>(biased) << 52) | (mantissa & kFractionMask);
  std::memcpy(&value, &bits, sizeof value);
  return true;
}

// The decimal exponent of the field's first nonzero digit; false when every
// digit is zero.
bool leading_magnitude(std::string_view text, const DecimalField& field, std::int64_t& magnitude) {
  std::int64_t place = 0;  // digits before the point, counted down after it
  bool before_point = true;
  for (std::size_t p = field.mantissa_begin; p < field.mantissa_end; ++p) {
    if (text[p] == '.') {
      before_point = false;
      continue;
    }
    if (text[p] != '0') {
      if (before_point) {
        std::size_t point = text.find('.', p);
        std::size_t end = point < field.mantissa_end ? point : field.mantissa_end;
        magnitude = field.exponent + static_cast<std::int64_t>(end - p) - 1;
      } else {
        magnitude = field.exponent + place - 1;
      }
      return true;
    }
    if (!before_point) --place;
  }
  return false;
}

// True when the field's value rounds to infinity in extended precision.
bool reaches_extended_top(std::string_view digits, std::int64_t magnitude) {
  if (magnitude != kExtendedTopExponent) return magnitude > kExtendedTopExponent;
  Extended value = 0;
  auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return result.ec == std::errc::result_out_of_range;
}

double decimal_value(std::string_view text, const DecimalField& field) {
  double value = 0.0;
  if (field.digit_count <= kMaxExactDigits && field.significand == 0) return 0.0;
  if (fast_value(field, value)) return value;
  std::int64_t magnitude = 0;
  if (!leading_magnitude(text, field, magnitude)) return 0.0;
  std::string_view digits = text.substr(field.mantissa_begin, field.digits_end - field.mantissa_begin);
  auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (result.ec != std::errc::result_out_of_range) return value;
  if (magnitude < 0) return 0.0;  // below the smallest subnormal
  if (field.exponent <= kLargestStoppingExponent && reaches_extended_top(digits, magnitude)) {
    throw FloatingPointTrap{FloatingPointError::overflow};
  }
  return std::numeric_limits<double>::max();
}

}  // namespace

ScannedNumber scan_number(std::string_view text, std::size_t position) {
  const std::size_t n = text.size();
  std::size_t p = position;
  while (p < n && is_white_space(text[p])) ++p;
  if (p == n) return {false, 0.0, p, p};

  const std::size_t begin = p;
  const bool negative = text[p] == '-';
  if (negative || text[p] == '+') {
    ++p;
    if (p < n && (text[p] == 'I' || text[p] == 'N')) {
      std::string_view word = text.substr(p, 3);
      if (word == "INF") return {true, with_sign(std::numeric_limits<double>::infinity(), negative), begin, p + 3};
      if (word == "NAN") return {true, with_sign(std::numeric_limits<double>::quiet_NaN(), negative), begin, p + 3};
      return {false, 0.0, begin, p};
    }
  }

  DecimalField field;
  if (!read_decimal_field(text, p, field)) return {false, 0.0, begin, p};
  return {true, with_sign(decimal_value(text, field), negative), begin, field.field_end};
}

double word_to_number(std::string_view word) {
  ScannedNumber number = scan_number(word, 0);
  if (number.converted) return number.value;
  return !word.empty() && word.front() == '-' ? -0.0 : 0.0;
}

}  // namespace zabs
