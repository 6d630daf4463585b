#include "conversion/number_format.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace zabs {

namespace {

constexpr int kSignificantDigits = 8;
constexpr int kSmallestFixedExponent = -4;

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

}  // namespace

void format_number(double value, char* field) {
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

}  // namespace zabs
