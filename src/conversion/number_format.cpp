#include "conversion/number_format.h"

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

// Right-justifies `text` (at most kNumberWidth characters) in `field`.
void justify(const char* text, std::size_t length, char* field) {
  std::size_t pad = kNumberWidth - length;
  std::memset(field, ' ', pad);
  std::memcpy(field + pad, text, length);
}

// Removes trailing zeros, and a point left with nothing after it.
char* trim_fraction(char* begin, char* end) {
  char* point = static_cast<char*>(std::memchr(begin, '.', static_cast<std::size_t>(end - begin)));
  if (point == nullptr) return end;
  while (end > point + 1 && end[-1] == '0') --end;
  if (end == point + 1) --end;
  return end;
}

// Lays out the 8 significant digits `digits` with decimal exponent `exponent`
// as %g does; returns the end of the text.
char* lay_out(const char* digits, int exponent, char* out) {
  if (exponent < kSmallestFixedExponent || exponent >= kSignificantDigits) {
    char* begin = out;
    *out++ = digits[0];
    *out++ = '.';
    std::memcpy(out, digits + 1, kSignificantDigits - 1);
    out = trim_fraction(begin, out + kSignificantDigits - 1);
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    int size = exponent < 0 ? -exponent : exponent;
    if (size < 10) *out++ = '0';
    return std::to_chars(out, out + 3, size).ptr;
  }
  char* begin = out;
  if (exponent < 0) {
    *out++ = '0';
    *out++ = '.';
    for (int i = -1; i > exponent; --i) *out++ = '0';
    std::memcpy(out, digits, kSignificantDigits);
    out += kSignificantDigits;
  } else {
    std::memcpy(out, digits, static_cast<std::size_t>(exponent) + 1);
    out += exponent + 1;
    *out++ = '.';
    std::memcpy(out, digits + exponent + 1, static_cast<std::size_t>(kSignificantDigits - exponent - 1));
    out += kSignificantDigits - exponent - 1;
  }
  return trim_fraction(begin, out);
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The eight digits of `value` (10^7 to 10^8 - 1) as characters.
void eight_digits(std::uint32_t value, char* digits) {
  for (int pair = 3; pair >= 0; --pair) {
    std::memcpy(digits + 2 * pair, kDigitPairs + 2 * (value % 100), 2);
    value /= 100;
  }
}

// floor(log10(value)) or one less, for a positive finite value.
int decimal_exponent_estimate(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  int biased = static_cast<int>(bits >> 52);
  int binary_exponent = 0;  // value lies in [2^binary_exponent, 2^(binary_exponent + 1))
  if (biased == 0) {
    std::frexp(value, &binary_exponent);  // subnormal
    --binary_exponent;
  } else {
    binary_exponent = biased - 1023;
  }
  // 78913 / 2^18 is log10(2) to within 2^-22: exact enough over this range.
  return (binary_exponent * 78913) >> 18;
}

// The 8 significant digits and decimal exponent of a positive finite value
// by one scaling in extended precision. Its relative error stays below
// 2^-62, so the rounding is certain unless the scaled value lies within 2^-32
// of a halfway point; then it returns false.
bool fast_digits(double value, std::uint32_t& digits, int& exponent) {
  exponent = decimal_exponent_estimate(value);
  const ExtendedPowersOfTen& power = extended_powers_of_ten();
  Extended scaled = static_cast<Extended>(value) * power[kSignificantDigits - 1 - exponent];
  if (scaled >= kNineDigits) {
    ++exponent;
    scaled = static_cast<Extended>(value) * power[kSignificantDigits - 1 - exponent];
  }
  if (scaled >= kNineDigits || scaled < kSmallestEightDigits - 0.5L) return false;
  Extended whole = std::floor(scaled);
  Extended fraction = scaled - whole;
  constexpr Extended kMargin = 0x1p-32L;
  if (std::fabs(fraction - 0.5L) < kMargin) return false;
  digits = static_cast<std::uint32_t>(whole) + (fraction > 0.5L ? 1 : 0);
  if (digits == kNineDigits) {
    digits = kSmallestEightDigits;
    ++exponent;
  }
  return true;
}

}  // namespace

void format_number_exactly(double value, char* field) {
  const bool negative = std::signbit(value);
  if (std::isinf(value)) return justify(negative ? "-INF" : "+INF", 4, field);
  if (std::isnan(value)) return justify(negative ? "-NAN" : "+NAN", 4, field);

  // The correctly rounded digits, as d.ddddddde±X.
  char scientific[32];
  char* end = std::to_chars(scientific, scientific + sizeof scientific, std::fabs(value),
                            std::chars_format::scientific, kSignificantDigits - 1).ptr;
  char digits[kSignificantDigits];
  digits[0] = scientific[0];
  std::memcpy(digits + 1, scientific + 2, kSignificantDigits - 1);
  const char* exponent_text = scientific + kSignificantDigits + 2;  // after "e"
  int exponent = 0;
  std::from_chars(exponent_text + (*exponent_text == '+' ? 1 : 0), end, exponent);

  char text[kNumberWidth + 1];
  char* out = text;
  if (negative) *out++ = '-';
  out = lay_out(digits, exponent, out);
  justify(text, static_cast<std::size_t>(out - text), field);
}

void format_number(double value, char* field) {
  std::uint32_t digits = 0;
  int exponent = 0;
  if (!std::isfinite(value) || value == 0 || !fast_digits(std::fabs(value), digits, exponent)) {
    return format_number_exactly(value, field);
  }
  char digit_text[kSignificantDigits];
  eight_digits(digits, digit_text);
  char text[kNumberWidth + 1];
  char* out = text;
  if (std::signbit(value)) *out++ = '-';
  out = lay_out(digit_text, exponent, out);
  justify(text, static_cast<std::size_t>(out - text), field);
}

}  // namespace zabs
