#include "conversion/number_format.h"

#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "conversion/decimal_exponent_table.h"
#include "conversion/powers_of_ten.h"
#include "port/byte_order.h"
#include "port/uint128.h"

namespace zabs {

namespace {

constexpr int kSignificantDigits = 8;
constexpr int kSmallestFixedExponent = -4;
constexpr std::uint32_t kSmallestEightDigits = 10000000;
constexpr std::uint32_t kNineDigits = 100000000;
// The bit of the 128-bit product where the digits' integer part begins.
constexpr int kIntegerBit = 89;

// The decimal exponents of the doubles: 4.9e-324 to 1.8e308.
constexpr int kLowestExponent = -324;
constexpr int kHighestExponent = 308;

// The exponent parts "e-324" to "e+308" as words, the first character in the
// lowest byte, made at compile time.
struct ExponentTails {
  std::uint64_t words[kHighestExponent - kLowestExponent + 1];
};

constexpr ExponentTails make_exponent_tails() {
  ExponentTails tails{};
  for (int exponent = kLowestExponent; exponent <= kHighestExponent; ++exponent) {
    const int size = exponent < 0 ? -exponent : exponent;
    std::uint64_t word = 'e' | std::uint64_t(exponent < 0 ? '-' : '+') << 8;
    int place = 2;
    if (size >= 100) word |= std::uint64_t('0' + size / 100) << (8 * place++);
    word |= std::uint64_t('0' + size / 10 % 10) << (8 * place++);
    word |= std::uint64_t('0' + size % 10) << (8 * place);
    tails.words[exponent - kLowestExponent] = word;
  }
  return tails;
}

constexpr ExponentTails kExponentTails = make_exponent_tails();
static_assert(kExponentTails.words[0] == 0x3432332D65u);  // "e-324"

constexpr std::uint64_t kZeroDigits = 0x3030303030303030u;  // "00000000"

// Words of text are stored with store_word, the lowest byte first.

// The 8 significant digits d1...d8 of `value` (below 10^8) as characters in
// one word, d1 in the lowest byte: split in lanes of two halves of four
// digits, each split into two pairs, each pair into two digits. No lane
// overflows into the next.
std::uint64_t eight_digits(std::uint32_t value) {
  const std::uint64_t high_half = value / 10000;
  const std::uint64_t halves = ((value - high_half * 10000) << 32) | high_half;
  const std::uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007Fu;  // n / 100
  const std::uint64_t pairs = ((halves - hundreds * 100) << 16) | hundreds;
  const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000Fu;  // n / 10, n < 100
  return (((pairs - tens * 10) << 8) | tens) | kZeroDigits;
}

// Writes `text` right-justified in the field, blanks before it.
void write_text(std::string_view text, char* field) {
  std::memset(field, ' ', kNumberWidth);
  std::memcpy(field + kNumberWidth - text.size(), text.data(), text.size());
}

// Writes the digits d1...d8 (in one word, d1 lowest) with decimal exponent
// `exponent` as %g does, trailing zeros removed, right-justified in the
// field. The text's length is known before it is written, so every piece
// goes straight to its place in whole words; they may run past the field's
// end into the room after it.
inline void write_digits(std::uint64_t digits, int exponent, bool negative, char* field) {
  std::memset(field, ' ', 16);
  // '0' bytes become zero; the last digit that is not '0' is the highest
  // nonzero byte (d1 never is '0').
  const int shown = kSignificantDigits - static_cast<int>(static_cast<unsigned>(std::countl_zero(digits ^ kZeroDigits)) / 8);
  char* const end = field + kNumberWidth;
  char* out;
  if (exponent < kSmallestFixedExponent || exponent >= kSignificantDigits) {
    // d[.ddddddd]e±XX[X]
    assert(exponent >= kLowestExponent && exponent <= kHighestExponent);
    const std::uint64_t tail = kExponentTails.words[exponent - kLowestExponent];
    const int tail_length = static_cast<unsigned>(exponent + 99) > 198 ? 5 : 4;
    const int mantissa_length = shown == 1 ? 1 : shown + 1;
    out = end - tail_length - mantissa_length;
    out[0] = static_cast<char>(digits);
    out[1] = '.';
    store_word(out + 2, digits >> 8);
    store_word(out + mantissa_length, tail);
  } else if (exponent < 0) {
    // 0.000ddd: up to three zeros after the point.
    out = end - (1 - exponent + shown);
    store_word(out, 0x303030302E30u);  // "0.0000"
    store_word(out + 1 - exponent, digits);
  } else {
    // d...d[.d...d]: the point and the digits after it are stored even for
    // an integer, where they fall after the field's end.
    const int integer_digits = exponent + 1;
    out = end - (shown > integer_digits ? shown + 1 : integer_digits);
    store_word(out, digits);
    out[integer_digits] = '.';
    store_word(out + integer_digits + 1, digits >> ((8 * integer_digits) & 63));
  }
  // Even a text of 14 characters leaves a column before it.
  out[-1] = negative ? '-' : ' ';
}

// The 8 significant digits and decimal exponent X of the positive finite
// value with these bits. With the value as m × 2^e, m in [2^52, 2^53), the
// table for e gives X exactly (by one integer comparison of m), and the
// digits are m × 10^(7 - X) rounded to an integer: the tabulated 64-bit
// power S × 2^q, shifted right by r = -(q + e) - 89 (0 to 4, since the
// product lies in [10^7, 10^8) and m × S in [2^115, 2^117)), so that the
// integer part of m × (S >> r) always starts at bit 89. S is within 1/2 of
// the exact power and the shift loses less than 1 more, so the product is
// within 1.5 × m < 2^54 of the exact one: 2^29 in the top 64 bits of the
// fraction. The rounding is certain unless those lie within 2^30 of one
// half (exact halves among them); then it returns false.
bool fast_digits(std::uint64_t bits, std::uint32_t& digits, int& exponent) {
  const int biased = static_cast<int>(bits >> 52);
  std::uint64_t significand = bits & ((std::uint64_t{1} << 52) - 1);
  int binary_exponent;  // value = significand × 2^binary_exponent
  if (biased != 0) {
    significand |= std::uint64_t{1} << 52;
    binary_exponent = biased - 1075;
  } else {
    // A subnormal, its leading one moved to bit 52 (significand > 0 here).
    const int shift = std::countl_zero(significand) - 11;
    significand <<= shift;
    binary_exponent = -1074 - shift;
  }
  const generated::DecimalExponent decimal =
      generated::kDecimalExponents[binary_exponent - generated::kLowestBinaryExponent];
  exponent = decimal.exponent + (significand >= decimal.threshold ? 1 : 0);
  const BinaryPower power = powers_of_ten()[kSignificantDigits - 1 - exponent];
  const int shift = -(power.exponent + binary_exponent) - kIntegerBit;
  assert(shift >= 0 && shift <= 4);
  const UInt128 product = multiply(significand, power.significand >> shift);
  // The digits lie from bit 89 up, the top 64 bits of their fraction below.
  const std::uint64_t fraction = (product.high << (128 - kIntegerBit)) | (product.low >> (kIntegerBit - 64));
  constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
  constexpr std::uint64_t kMargin = std::uint64_t{1} << 30;
  if (fraction - (kHalf - kMargin) <= 2 * kMargin) return false;
  digits = static_cast<std::uint32_t>((product.high >> (kIntegerBit - 64)) + (fraction >> 63));
  assert(digits >= kSmallestEightDigits && digits <= kNineDigits);
  if (digits == kNineDigits) {
    digits = kSmallestEightDigits;
    ++exponent;
  }
  return true;
}

}  // namespace

void format_number_exactly(double value, char* field) {
  const bool negative = std::signbit(value);
  if (std::isnan(value)) return write_text(negative ? "-NAN" : "+NAN", field);
  if (std::isinf(value)) return write_text(negative ? "-INF" : "+INF", field);
  if (value == 0) return write_text(negative ? "-0" : "0", field);
  // The correctly rounded digits, as d.ddddddde±X.
  char scientific[32];
  char* end = std::to_chars(scientific, scientific + sizeof scientific, std::fabs(value),
                            std::chars_format::scientific, kSignificantDigits - 1).ptr;
  // d1, then the 7 digits after the point (the word's eighth byte is 'e').
  std::uint64_t digits = static_cast<unsigned char>(scientific[0]);
  digits |= load_word(scientific + 2) << 8;
  const char* exponent_text = scientific + kSignificantDigits + 2;  // after "e"
  int exponent = 0;
  std::from_chars(exponent_text + (*exponent_text == '+' ? 1 : 0), end, exponent);
  write_digits(digits, exponent, negative, field);
}

void format_number(double value, char* field) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;
  constexpr std::uint64_t kInfinityBits = std::uint64_t{0x7FF} << 52;
  const std::uint64_t magnitude_bits = bits & ~kSignBit;
  std::uint32_t digits = 0;
  int exponent = 0;
  // Zeros, infinities and NaNs, and what the fast path is not sure of, take
  // the exact way.
  if (magnitude_bits - 1 >= kInfinityBits - 1 || !fast_digits(magnitude_bits, digits, exponent)) {
    return format_number_exactly(value, field);
  }
  write_digits(eight_digits(digits), exponent, (bits & kSignBit) != 0, field);
}

}  // namespace zabs
