#include "numeric_field.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include <fast_float.h>

#include "arithmetic.h"
#include "double_layout.h"
#include "extended_top_digits.h"
#include "powers_of_ten.h"
#include "byte_order.h"
#include "uint128.h"

namespace zabs {

namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A significand of at most 19 digits is exact in 64 bits.
constexpr int kMaxExactDigits = 19;
// Scales whose power of ten is tabulated. The product's range is checked
// afterwards, so a scale may give a subnormal or overflowing value (a 19-digit
// significand reaches from 10^-340 to below 10^359), which is then left to
// the exact way.
constexpr std::int64_t kLowestFastScale = kLowestTabulatedPower;
constexpr std::int64_t kHighestFastScale = kHighestTabulatedPower;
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

// 10^19 < 2^64 = 1.8 × 10^19: every power up to it fits in 64 bits.
constexpr std::uint64_t kPowersOfTenUpToNineteen[] = {1,
                                                      10,
                                                      100,
                                                      1000,
                                                      10000,
                                                      100000,
                                                      1000000,
                                                      10000000,
                                                      100000000,
                                                      1000000000,
                                                      10000000000,
                                                      100000000000,
                                                      1000000000000,
                                                      10000000000000,
                                                      100000000000000,
                                                      1000000000000000,
                                                      10000000000000000,
                                                      100000000000000000,
                                                      1000000000000000000,
                                                      10000000000000000000u};

// The non-negative magnitude with its sign bit set when `negative`, without
// a branch: the sign of a field is as likely one way as the other.
double with_sign(double magnitude, bool negative) {
  return double_from_bits(bits_of(magnitude) | static_cast<std::uint64_t>(negative) << 63);
}

// Words are loaded with load_word, the first character in the lowest byte;
// the text's padding makes them readable even at its end.

// How many of the word's bytes, from the lowest, are digits. The byte after
// the text is no digit, so a run never leaves the text.
inline int digit_run(std::uint64_t word) {
  // Digits ('0' to '9' are 0x30 to 0x39) become 0 to 9; every other byte
  // becomes 10 or more.
  const std::uint64_t values = word ^ 0x3030303030303030u;
  // The high bit of each byte is set where the value is 10 or more:
  // - a value v below 128 gains 0x76 = 128 - 10, which reaches 128 exactly
  //   when v >= 10;
  // - a value of 128 or more has the bit already (the `| values`);
  // - v + 0x76 carries into the byte above only for v >= 138, a byte that
  //   is no digit, so the lowest marked byte is right.
  // No mark at all counts 64 zero bits: 8 digits.
  const std::uint64_t marks = ((values + 0x7676767676767676u) | values) & 0x8080808080808080u;
  return std::countr_zero(marks) / 8;
}

// The value of the `count` (1 to 8) digit characters in the low bytes of
// `word`, the first (most significant) in the lowest byte. Three multiply
// steps each join neighbouring groups: multiplying by 1 + B × 2^w adds to
// every lane of w bits B times the lane below it, so the upper lane of each
// pair gets (lower lane) × B + (upper lane), the first digits' group being
// the lower lane. Each step's sums stay below its lane's 2^w, so no lane
// carries into the next one, and the shift right brings the joined groups
// to the lower lane of each pair for the next mask.
inline std::uint64_t digits_value(std::uint64_t word, int count) {
  word <<= 8 * (8 - count);  // the digits move up; the bytes below read as leading zeros
  // 2561 = 1 + 10 × 2^8: digits (0 to 9 after the mask) pair into values
  // 10 a + b <= 99 < 2^8.
  word = ((word & 0x0F0F0F0F0F0F0F0Fu) * 2561) >> 8;
  // 6553601 = 1 + 100 × 2^16: pairs join into four digits, <= 9999 < 2^16.
  word = ((word & 0x00FF00FF00FF00FFu) * 6553601) >> 16;
  // 42949672960001 = 1 + 10000 × 2^32: the two groups of four join into
  // eight digits, <= 99999999 < 2^32.
  return ((word & 0x0000FFFF0000FFFFu) * 42949672960001u) >> 32;
}

// The same for a `count` of 0 to 7, where 0 gives 0: the shift by 8 × (8 -
// count) is split in two, so that neither part reaches 64.
inline std::uint64_t digits_value_below_eight(std::uint64_t word, int count) {
  return digits_value((word << 8 * (7 - count)) << 8, 8);
}

// The value of the `count` (1 to 4) digit characters in the low bytes of
// `word`: the first two steps of digits_value, on the low four bytes.
inline std::uint64_t short_digits_value(std::uint64_t word, int count) {
  word = (word << 8 * (4 - count)) & 0x0F0F0F0Fu;  // the bytes below read as zeros
  word = (word * 2561) >> 8;                        // pairs, <= 99, in bytes 0 and 2
  // The four digits, <= 9999, in bits 16 to 31 before the shift; the mask
  // drops the product's bits above them.
  return (((word & 0x00FF00FFu) * 6553601) >> 16) & 0xFFFFu;
}

// Consumes a run of digits from `p`, eight at a time, appending them to
// `significand` (which wraps after 19 digits). A word of eight digits moves
// `p` by a constant, so that the next load need not wait for the test.
inline const char* take_digits(const char* p, std::uint64_t& significand) {
  std::uint64_t word = load_word(p);
  int count = digit_run(word);
  while (count == 8) {
    significand = significand * kPowersOfTenUpToNineteen[8] + digits_value(word, 8);
    p += 8;
    word = load_word(p);
    count = digit_run(word);
  }
  if (count == 0) return p;
  significand = significand * kPowersOfTenUpToNineteen[count] + digits_value(word, count);
  return p + count;
}

// The mantissa and exponent of a decimal field.
struct DecimalField {
  const char* mantissa_begin = nullptr;
  const char* mantissa_end = nullptr;
  const char* digits_end = nullptr;  // end of the text for the exact conversion
  const char* field_end = nullptr;
  std::int64_t digit_count = 0;   // every mantissa digit, leading zeros included
  std::uint64_t significand = 0;  // their value, while there are at most 19
  std::int64_t exponent = 0;      // the exponent part as written (0 when absent)
  std::int64_t scale = 0;         // value = significand × 10^scale
};

// The exponent part's digits from `p`, kept at kExponentCap.
inline const char* take_exponent(const char* p, std::int64_t& exponent) {
  const std::uint64_t word = load_word(p);
  const int count = digit_run(word);
  if (count == 0) return p;
  exponent = static_cast<std::int64_t>(digits_value(word, count));
  p += count;
  if (count < 8) return p;
  for (; is_digit(*p); ++p) {
    exponent = exponent * 10 + (*p - '0');
    if (exponent > kExponentCap) exponent = kExponentCap;
  }
  return p;
}

// Reads the mantissa and exponent that start at `p`; false when the field has
// no digit.
inline bool read_decimal_field(const char* p, const char* end, DecimalField& field) {
  field.mantissa_begin = p;
  p = take_digits(p, field.significand);
  std::int64_t fraction_digits = 0;
  const std::int64_t integer_digits = p - field.mantissa_begin;
  if (p != end && *p == '.') {
    const char* fraction = ++p;
    p = take_digits(p, field.significand);
    fraction_digits = p - fraction;
  }
  field.digit_count = integer_digits + fraction_digits;
  if (field.digit_count == 0) return false;
  field.mantissa_end = field.digits_end = field.field_end = p;

  if (p != end && (*p | 0x20) == 'e') {
    const char* q = p + 1;
    bool negative_exponent = false;
    if (q != end && (*q == '+' || *q == '-')) {
      negative_exponent = *q == '-';
      ++q;
    }
    std::int64_t exponent = 0;
    const char* const exponent_end = take_exponent(q, exponent);
    // The letter and its sign belong to the field even without digits.
    field.field_end = exponent_end;
    if (exponent_end != q) {
      field.digits_end = exponent_end;
      field.exponent = negative_exponent ? -exponent : exponent;
    }
  }
  field.scale = field.exponent - fraction_digits;
  return true;
}

// The value of at most 19 digits `significand` × 10^`scale` when it is a
// normal double whose rounding is certain; false otherwise. Inline: as a
// call it cost fields of more than 15 digits about a tenth of their
// instructions.
// - The significand, shifted up to bit 63, is multiplied by the tabulated
//   64-bit power of ten in 128 bits.
// - Both factors lie in [2^63, 2^64), so the product lies in [2^126, 2^128),
//   and one shift by at most one bit brings its top bit to bit 127.
// - The power's rounding leaves the product within 2^64 of the exact value
//   then: less than one unit of its top 64 bits.
// - So the 53-bit rounding is certain unless the 11 bits below the kept ones
//   lie within one unit of the halfway pattern 0x400: then it returns false.
// - A rounded value that is not a normal double also returns false, as
//   subnormal values round at another place.
inline bool product_value(std::uint64_t significand, std::int64_t scale, double& value) {
  if (significand == 0 || scale < kLowestFastScale || scale > kHighestFastScale) return false;
  const BinaryPower power = powers_of_ten()[static_cast<int>(scale)];
  const int leading_zeros = std::countl_zero(significand);
  const UInt128 product = multiply(significand << leading_zeros, power.significand);
  const int low_top = static_cast<int>(product.high >> 63) ^ 1;  // 1 when bit 127 is clear
  const std::uint64_t top = (product.high << low_top) | ((product.low >> 63) & static_cast<std::uint64_t>(low_top));
  const std::uint64_t below = top & 0x7FF;
  if (below >= 0x400 - 1 && below <= 0x400 + 1) return false;
  std::uint64_t mantissa = (top >> 11) + (below > 0x400 ? 1 : 0);
  // value = mantissa × 2^(exponent - 52)
  int exponent = 127 + power.exponent - leading_zeros - low_top;
  if (mantissa == std::uint64_t{1} << 53) {
    mantissa >>= 1;
    ++exponent;
  }
  const int biased = exponent + kExponentBias;
  if (biased < 1 || biased > kLargestBiasedExponent) return false;
  value = double_from_bits((static_cast<std::uint64_t>(biased) << kFractionBits) | (mantissa & kFractionMask));
  return true;
}

// The value of at most 19 digits × 10^scale where it is certain at once: by
// one correctly rounded double operation when both operands are exact
// doubles, else by the 128-bit product.
inline bool fast_value(std::uint64_t significand, std::int64_t scale, double& value) {
  if (significand <= kLargestExactInteger && scale >= -kLargestExactPower && scale <= kLargestExactPower) {
    const double digits = static_cast<double>(significand);
    value = scale < 0 ? digits / kExactPowersOfTen[-scale] : digits * kExactPowersOfTen[scale];
    return true;
  }
  return product_value(significand, scale, value);
}

// The word of digits at `q`, whose `count` (0 to 7) lowest bytes `word` are
// digits, with the point after them stepped over when there is one: bytes
// from `count` on then come from a load at q + 1. Without a point the byte
// after the digits stays, which ends their run there.
inline std::uint64_t joined_across_point(const char* q, std::uint64_t word, int count, bool& point) {
  point = q[count] == '.';
  const std::uint64_t below = (std::uint64_t{1} << (8 * count)) - 1;  // 8 × count is 0 to 56
  return (word & below) | ((point ? load_word(q + 1) : word) & ~below);
}

// The digit word at `q`, where digit `index` of the mantissa lies (a multiple
// of 8), and in `count` how many of its bytes are digits. Until the point is
// found it may lie in this word: then the word is joined across it and the
// integer digits are counted.
inline std::uint64_t digit_word(const char* q, int index, bool& point, int& integer_digits, int& count) {
  std::uint64_t word = load_word(q);
  count = digit_run(word);
  if (!point) {
    integer_digits = index + count;
    if (count < 8) {
      word = joined_across_point(q, word, count, point);
      if (point) count = digit_run(word);
    }
  }
  return word;
}

// The common field in one pass: an optional sign, digits with an optional
// point, at most 23 in all of which at most 19 count from the first nonzero
// one, and an optional exponent part of 1 to 4 digits, whose value is
// certain at once. Returns the field's end, or nullptr for any other field,
// which the full scan then reads from its start.
//
// The mantissa's digits are read as if the point were not there: digit i
// lies at p + i before the point and at p + i + 1 after it. A word that the
// point falls in takes its bytes below the point from one load and the
// others from a load one byte further. So a field of up to 8 digits takes
// one conversion of a word, and one of up to 16 digits two. Each word's
// characters before it are in the text, the point included when found, so
// every load ends at most 16 bytes after the terminator.
inline const char* scan_common_field(const char* p, double& value) {
  const bool negative = *p == '-';
  p += (*p == '-') | (*p == '+');
  bool point = false;
  int integer_digits = 0;
  int count = 0;
  std::uint64_t word = digit_word(p, 0, point, integer_digits, count);
  if (count == 0) return nullptr;
  std::uint64_t significand = digits_value(word, count);
  int digits = count;
  if (count == 8) {
    // The point lies before digit 8 exactly when fewer than 8 integer digits
    // came first; the address follows from the count, not from the point.
    word = digit_word(p + 8 + static_cast<int>(integer_digits < 8), 8, point, integer_digits, count);
    if (count < 8) {
      significand = significand * kPowersOfTenUpToNineteen[count] + digits_value_below_eight(word, count);
      digits += count;
    } else {
      significand = significand * kPowersOfTenUpToNineteen[8] + digits_value(word, 8);
      word = digit_word(p + 16 + static_cast<int>(integer_digits < 16), 16, point, integer_digits, count);
      // At most 19 significant digits in all, tested on the value alone:
      // - the 16 digits read so far, of value s > 0 with z leading zeros,
      //   have 16 - z significant ones, and s lies in [10^(15 - z), 10^(16 - z));
      // - with t more digits, at most 19 are significant exactly when
      //   16 - z + t <= 19, that is, when s < 10^(19 - t);
      // - then s × 10^t plus the t digits stays below 10^19;
      // - when s is zero, the t (at most 7) digits are the whole value.
      if (count == 8 || significand >= kPowersOfTenUpToNineteen[19 - count]) return nullptr;
      significand = significand * kPowersOfTenUpToNineteen[count] + digits_value_below_eight(word, count);
      digits += 8 + count;
    }
  }
  p += digits + static_cast<int>(point);
  std::int64_t scale = integer_digits - digits;  // minus the fraction digits (0 without a point)
  // The exponent part, letter, sign and up to 4 digits, lies in one word, so
  // that its sign and digits need no further load.
  const std::uint64_t tail = load_word(p);
  if ((static_cast<unsigned>(tail & 0xFF) | 0x20) == 'e') {
    const auto sign = static_cast<char>((tail >> 8) & 0xFF);
    const bool negative_exponent = sign == '-';
    const int sign_length = (sign == '-') | (sign == '+');
    // The digits move to the low bytes; zero bytes, no digits, come in above.
    const std::uint64_t exponent_word = tail >> (8 + 8 * sign_length);
    const int exponent_digits = digit_run(exponent_word);
    if (exponent_digits == 0 || exponent_digits > 4) return nullptr;
    const auto exponent = static_cast<std::int64_t>(short_digits_value(exponent_word, exponent_digits));
    scale += negative_exponent ? -exponent : exponent;
    p += 1 + sign_length + exponent_digits;
  }
  double magnitude = 0.0;
  if (significand != 0 && !fast_value(significand, scale, magnitude)) return nullptr;
  value = with_sign(magnitude, negative);
  return p;
}

// The decimal exponent of the field's first nonzero digit; false when every
// digit is zero.
bool leading_magnitude(const DecimalField& field, std::int64_t& magnitude) {
  std::int64_t place = 0;  // digits before the point, counted down after it
  bool before_point = true;
  for (const char* p = field.mantissa_begin; p < field.mantissa_end; ++p) {
    if (*p == '.') {
      before_point = false;
      continue;
    }
    if (*p != '0') {
      if (before_point) {
        const char* q = p;
        while (q < field.mantissa_end && *q != '.') ++q;
        magnitude = field.exponent + (q - p) - 1;
      } else {
        magnitude = field.exponent + place - 1;
      }
      return true;
    }
    if (!before_point) --place;
  }
  return false;
}

// True when the field's value rounds to infinity in extended precision, that
// is, when it is at least the tabulated boundary B. A field whose first
// nonzero digit has the place of B's first digit (10^4932) compares with B
// digit by digit, the point skipped and the exponent part being part of the
// place; B's last digit is not zero, so a field whose digits run out first
// is below it.
bool reaches_extended_top(const DecimalField& field, std::int64_t magnitude) {
  if (magnitude != kExtendedTopExponent) return magnitude > kExtendedTopExponent;
  const char* p = field.mantissa_begin;
  while (*p == '0' || *p == '.') ++p;  // a nonzero digit follows: magnitude was found
  constexpr std::size_t kBoundaryDigits = sizeof generated::kExtendedTopDigits - 1;
  static_assert(kBoundaryDigits == kExtendedTopExponent + 1);
  std::size_t i = 0;
  for (; p < field.mantissa_end && i < kBoundaryDigits; ++p) {
    if (*p == '.') continue;
    if (*p != generated::kExtendedTopDigits[i]) return *p > generated::kExtendedTopDigits[i];
    ++i;
  }
  return i == kBoundaryDigits;  // every digit of B matched: the field is B or above
}

double decimal_value(const DecimalField& field) {
  double value = 0.0;
  if (field.digit_count <= kMaxExactDigits) {
    if (field.significand == 0) return 0.0;
    if (fast_value(field.significand, field.scale, value)) return value;
  }
  // Any other field, of any length: fast_float rounds the decimal value
  // correctly, to the nearest double, ties to even, with every standard
  // library (it compares with the exact decimal value in big integers where
  // its 128-bit product is not certain). Below the double range it gives
  // zero or the nearest subnormal, above it an infinity. It stops reading
  // an exponent part once that passes 2^28, which changes nothing while the
  // field has fewer than 2^28 - 400 digits (every line under 255 MiB): the
  // value is then far outside the double range either way. Only a longer
  // field whose digits make up for such an exponent part can read as zero
  // or beyond the range.
  fast_float::from_chars(field.mantissa_begin, field.digits_end, value);
  if (!std::isinf(value)) return value;
  // Beyond the double range, so some digit is not zero.
  std::int64_t magnitude = 0;
  if (leading_magnitude(field, magnitude) && field.exponent <= kLargestStoppingExponent &&
      reaches_extended_top(field, magnitude)) {
    return fault_value(FloatingPointError::overflow);
  }
  return std::numeric_limits<double>::max();
}

// The fields that scan_common_field leaves: returns the end, or nullptr
// when no number starts at `p`.
const char* scan_uncommon_field(const char* p, const char* end, double& value) {
  if (p == end) return nullptr;
  const bool negative = *p == '-';
  if (negative || *p == '+') {
    ++p;
    // The byte after the text is no letter, so the words never leave it.
    if (*p == 'I' || *p == 'N') {
      if (std::memcmp(p, "INF", 3) == 0) {
        value = with_sign(std::numeric_limits<double>::infinity(), negative);
      } else if (std::memcmp(p, "NAN", 3) == 0) {
        value = with_sign(std::numeric_limits<double>::quiet_NaN(), negative);
      } else {
        return nullptr;
      }
      return p + 3;
    }
  }
  DecimalField field;
  if (!read_decimal_field(p, end, field)) return nullptr;
  value = with_sign(decimal_value(field), negative);
  return field.field_end;
}

// In WebAssembly the compiler leaves scan_any_field a call, whose value
// then passes through memory: inlined there, the whole conversion takes
// about 5 % less time. Compilers for CPUs inline it where it pays, and
// forced everywhere it costs them 5 % more instructions.
#if defined(__wasm__)
#define ZABS_INLINE_IN_WASM [[gnu::always_inline]]
#else
#define ZABS_INLINE_IN_WASM
#endif

// Any field that starts at `p`, with no white space before it: returns its
// end, or nullptr when no number starts there.
ZABS_INLINE_IN_WASM inline const char* scan_any_field(const char* p, const char* end, double& value) {
  const char* field_end = scan_common_field(p, value);
  return field_end != nullptr ? field_end : scan_uncommon_field(p, end, value);
}

// The first character from `p` that is not a blank, a word at a time: the
// word xor eight blanks has zero bytes where the blanks are, so its lowest
// set bit lies in the first other byte (none: 64 zero bits, 8 blanks). The
// terminator is no blank, so a word of blanks lies before it and the next
// load starts at the terminator at the latest.
inline const char* skip_blanks(const char* p) {
  for (;;) {
    const std::uint64_t others = load_word(p) ^ 0x2020202020202020u;
    if (others != 0) return p + std::countr_zero(others) / 8;
    p += 8;
  }
}

}  // namespace

ScannedNumber scan_padded_number(PaddedLine line, std::size_t position) {
  const char* const first = line.begin();
  const char* const end = line.end();
  const char* p = first + position;
  // A field that starts at once need not wait for the word of skip_blanks:
  // the test is predicted, and the scan goes on from p meanwhile.
  if (*p == ' ') p = skip_blanks(p);
  while (p != end && is_white_space(*p)) ++p;
  const std::size_t begin = static_cast<std::size_t>(p - first);
  double value = 0.0;
  const char* field_end = scan_any_field(p, end, value);
  if (field_end == nullptr) return {false, 0.0, begin, begin};
  return {true, value, begin, static_cast<std::size_t>(field_end - first)};
}

std::size_t scan_leading_fields(PaddedLine line, double* const* targets, int count,
                                bool& blank_separated) {
  const char* const first = line.begin();
  const char* const end = line.end();
  const char* p = first;
  bool blanks_only = true;
  for (int i = 0; i < count; ++i) {
    if (*p == ' ' && !is_white_space(p[1])) {
      ++p;  // the usual separator: one blank
    } else if (is_white_space(*p)) {
      p = skip_blanks(p);
      for (; p != end && is_white_space(*p); ++p) blanks_only = blanks_only && *p == ' ';
    } else if (i > 0) {
      blanks_only = false;  // two fields need white space between them
    }
    double value = 0.0;
    const char* field_end = scan_any_field(p, end, value);
    if (field_end == nullptr) return std::string_view::npos;
    *targets[i] = value;
    p = field_end;
  }
  blank_separated = blanks_only;
  return static_cast<std::size_t>(p - first);
}

ScannedNumber scan_number(std::string_view text, std::size_t position) {
  std::string padded;
  padded.reserve(text.size() + PaddedLine::kPadding);
  padded.append(text).append(PaddedLine::kPadding, '\0');
  return scan_padded_number(PaddedLine(std::string_view(padded.data(), text.size())), position);
}

double word_to_number(std::string_view word) {
  ScannedNumber number = scan_number(word, 0);
  if (number.converted) return number.value;
  return !word.empty() && word.front() == '-' ? -0.0 : 0.0;
}

}  // namespace zabs
