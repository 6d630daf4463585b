#include "conversion/number_format.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "conversion/powers_of_ten.h"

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

// Text is laid out from kTextStart in a scratch buffer of blanks; the field is
// then the 15 characters that end where the text ends. Layout may copy a few
// bytes past the text's end, which the buffer leaves room for.
constexpr std::size_t kScratchSize = 48;
constexpr std::size_t kTextStart = 16;
// Digits d1...d8 sit in a buffer of this size, so that layout may copy a
// fixed 7 bytes from any digit on.
constexpr std::size_t kDigitBufferSize = 16;

// The 8 significant digits d1...d8 of `value` (below 10^8) as characters,
// split in lanes of one word: two halves of four digits, each split into
// two pairs, each pair into two digits. No lane overflows into the next.
void eight_digits(std::uint32_t value, char* digits) {
  const std::uint64_t high_half = value / 10000;
  const std::uint64_t halves = ((value - high_half * 10000) << 32) | high_half;
  const std::uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007Fu;  // n / 100
  const std::uint64_t pairs = ((halves - hundreds * 100) << 16) | hundreds;
  const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000Fu;  // n / 10, n < 100
  const std::uint64_t singles = (((pairs - tens * 10) << 8) | tens) | 0x3030303030303030u;
  std::memcpy(digits, &singles, sizeof singles);
}

// The index of the last digit that is not '0' (d1 never is).
int last_nonzero_digit(const char* digits) {
  std::uint64_t word;
  std::memcpy(&word, digits, sizeof word);
  // '0' bytes become zero; the last digit is the highest byte.
  std::uint64_t values = word ^ 0x3030303030303030u;
  return kSignificantDigits - 1 - std::countl_zero(values) / 8;
}

// Lays out digits d1...d8 (in a buffer of kDigitBufferSize) with decimal
// exponent `exponent` as %g does, with trailing zeros removed; returns the
// end of the text.
char* lay_out(const char* digits, int exponent, char* out) {
  const int last = last_nonzero_digit(digits);
  if (exponent < kSmallestFixedExponent || exponent >= kSignificantDigits) {
    *out++ = digits[0];
    if (last > 0) {
      *out = '.';
      std::memcpy(out + 1, digits + 1, kSignificantDigits - 1);
      out += last + 1;
    }
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    unsigned size = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
    if (size >= 100) {
      *out++ = static_cast<char>('0' + size / 100);
      size %= 100;
    }
    std::memcpy(out, kDigitPairs + 2 * size, 2);
    return out + 2;
  }
  if (exponent < 0) {
    // 0.000ddd: up to three zeros after the point.
    std::memcpy(out, "0.000", 5);
    out += 1 - exponent;
    std::memcpy(out, digits, kSignificantDigits);
    return out + last + 1;
  }
  std::memcpy(out, digits, kSignificantDigits);
  if (last <= exponent) return out + exponent + 1;  // an integer
  out[exponent + 1] = '.';
  std::memcpy(out + exponent + 2, digits + exponent + 1, kSignificantDigits - 1);
  return out + last + 2;
}

// The 8 significant digits and decimal exponent of a positive finite value:
// its integer significand m times the tabulated 64-bit 10^(7 - X), in 128
// bits, where X is floor(log10(value)). The power's rounding leaves the
// product within m / 2 < 2^53 of the exact one, so the rounding to an
// integer is certain unless the fraction lies within 2^54 of one half; then
// it returns false, and so it does for the smallest subnormals.
bool fast_digits(double value, std::uint32_t& digits, int& exponent) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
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
  const PowersOfTen& powers = powers_of_ten();
  const int log2_value = 63 - std::countl_zero(significand) + binary_exponent;
  exponent = (log2_value * 78913) >> 18;
  exponent += value >= powers.rounded(exponent + 1) ? 1 : 0;
  const BinaryPower& power = powers[kSignificantDigits - 1 - exponent];
  const Product product = multiply(significand, power.significand);
  // scaled = product / 2^(64 + shift): its integer part lies in the high word.
  const int shift = -(binary_exponent + power.exponent) - 64;
  if (shift < 1 || shift > 63) return false;
  const std::uint64_t high = static_cast<std::uint64_t>(product >> 64);
  const std::uint64_t low = static_cast<std::uint64_t>(product);
  const std::uint64_t integer = high >> shift;
  if (integer >= kNineDigits || integer < kSmallestEightDigits - 1) return false;
  // The fraction is (high's low `shift` bits, low); one half is
  // (2^(shift - 1), 0).
  const std::uint64_t fraction_high = high & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t half_high = std::uint64_t{1} << (shift - 1);
  constexpr std::uint64_t kMargin = std::uint64_t{1} << 54;
  if ((fraction_high == half_high && low <= kMargin) ||
      (fraction_high == half_high - 1 && low >= -kMargin)) {
    return false;
  }
  digits = static_cast<std::uint32_t>(integer) + (fraction_high >= half_high ? 1 : 0);
  if (digits == kNineDigits) {
    digits = kSmallestEightDigits;
    ++exponent;
  }
  return digits >= kSmallestEightDigits;
}

// Right-justifies the text from `scratch + kTextStart` to `end` in the field.
void justify(const char* end, char* field) { std::memcpy(field, end - kNumberWidth, kNumberWidth); }

}  // namespace

void format_number_exactly(double value, char* field) {
  char scratch[kScratchSize];
  std::memset(scratch, ' ', sizeof scratch);
  char* out = scratch + kTextStart;
  const bool negative = std::signbit(value);
  if (!std::isfinite(value)) {
    *out++ = negative ? '-' : '+';
    std::memcpy(out, std::isinf(value) ? "INF" : "NAN", 3);
    return justify(out + 3, field);
  }
  if (negative) *out++ = '-';
  if (value == 0) {
    *out = '0';
    return justify(out + 1, field);
  }
  // The correctly rounded digits, as d.ddddddde±X.
  char scientific[32];
  char* end = std::to_chars(scientific, scientific + sizeof scientific, std::fabs(value),
                            std::chars_format::scientific, kSignificantDigits - 1).ptr;
  char digits[kDigitBufferSize] = {};
  digits[0] = scientific[0];
  std::memcpy(digits + 1, scientific + 2, kSignificantDigits - 1);
  const char* exponent_text = scientific + kSignificantDigits + 2;  // after "e"
  int exponent = 0;
  std::from_chars(exponent_text + (*exponent_text == '+' ? 1 : 0), end, exponent);
  justify(lay_out(digits, exponent, out), field);
}

void format_number(double value, char* field) {
  std::uint32_t digits = 0;
  int exponent = 0;
  if (!std::isfinite(value) || value == 0 || !fast_digits(std::fabs(value), digits, exponent)) {
    return format_number_exactly(value, field);
  }
  char scratch[kScratchSize];
  std::memset(scratch, ' ', sizeof scratch);
  char* out = scratch + kTextStart;
  if (value < 0) *out++ = '-';
  char digit_text[kDigitBufferSize] = {};
  eight_digits(digits, digit_text);
  justify(lay_out(digit_text, exponent, out), field);
}

}  // namespace zabs
