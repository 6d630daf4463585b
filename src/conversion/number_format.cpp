#include "conversion/number_format.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "conversion/powers_of_ten.h"
#include "port/byte_order.h"
#include "port/uint128.h"

namespace zabs {

namespace {

constexpr int kSignificantDigits = 8;
constexpr int kSmallestFixedExponent = -4;
constexpr std::uint32_t kSmallestEightDigits = 10000000;
constexpr std::uint32_t kNineDigits = 100000000;

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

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
    const unsigned size = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
    std::uint64_t tail = 'e' | static_cast<std::uint64_t>(exponent < 0 ? '-' : '+') << 8;
    int tail_length = 4;
    if (size >= 100) {
      tail |= static_cast<std::uint64_t>('0' + size / 100) << 16;
      tail_length = 5;
    }
    const std::uint16_t pair = load_half_word(kDigitPairs + 2 * (size % 100));
    tail |= static_cast<std::uint64_t>(pair) << (8 * (tail_length - 2));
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

// The 8 significant digits and decimal exponent of the positive finite
// value with these bits: its integer significand m times the tabulated
// 64-bit 10^(7 - X), in 128 bits, where X is floor(log10(value)). The
// power's rounding leaves the product within m / 2 < 2^53 of the exact one,
// which is less than 2^52 in the top 64 bits of the fraction, so the
// rounding to an integer is certain unless those lie within 2^54 of one
// half; then it returns false, and so it does for the smallest subnormals.
bool fast_digits(std::uint64_t bits, std::uint32_t& digits, int& exponent) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  const int biased = static_cast<int>(bits >> 52);
  std::uint64_t significand = bits & ((std::uint64_t{1} << 52) - 1);
  int binary_exponent;  // value = significand × 2^binary_exponent
  if (biased == 0) {
    binary_exponent = -1074;  // subnormal
  } else {
    significand |= std::uint64_t{1} << 52;
    binary_exponent = biased - 1075;
  }
  // floor(log10(value)) or one less (78913 / 2^18 is log10(2) closely
  // enough over this range), then corrected by one comparison; where the
  // rounded power misleads it, the range test below notices.
  const PowersOfTen powers = powers_of_ten();
  const int log2_value = 63 - std::countl_zero(significand) + binary_exponent;
  exponent = (log2_value * 78913) >> 18;
  exponent += value >= powers.rounded(exponent + 1) ? 1 : 0;
  const BinaryPower power = powers[kSignificantDigits - 1 - exponent];
  const UInt128 product = multiply(significand, power.significand);
  // scaled = product / 2^(64 + shift): its integer part lies in the high word.
  const int shift = -(binary_exponent + power.exponent) - 64;
  if (shift < 1 || shift > 63) return false;
  const std::uint64_t high = product.high;
  const std::uint64_t low = product.low;
  const std::uint64_t integer = high >> shift;
  // An integer part of 7 digits means the estimate of X was one too high
  // (the power rounded to double can exceed the value it stands for, by far
  // among the subnormals); the exact path then finds the digits.
  if (integer >= kNineDigits || integer < kSmallestEightDigits) return false;
  // The top 64 bits of the fraction; one half is 2^63.
  const std::uint64_t fraction = (high << (64 - shift)) | (low >> shift);
  constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
  constexpr std::uint64_t kMargin = std::uint64_t{1} << 54;
  if (fraction - (kHalf - kMargin) <= 2 * kMargin) return false;
  digits = static_cast<std::uint32_t>(integer + (fraction >> 63));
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
