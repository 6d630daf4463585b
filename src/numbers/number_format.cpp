#include "number_format.h"

#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "decimal_exponent_table.h"
#include "double_layout.h"
#include "byte_order.h"
#include "scientific_digits.h"
#include "uint128.h"

namespace zabs {

namespace {

constexpr int kSignificantDigits = 8;
constexpr int kSmallestFixedExponent = -4;
constexpr std::uint32_t kSmallestEightDigits = 10000000;
constexpr std::uint32_t kNineDigits = 100000000;

// The decimal exponents of the doubles: 4.9e-324 to 1.8e308.
constexpr int kLowestExponent = -324;
constexpr int kHighestExponent = 308;

// Texts are laid out by the form that the decimal exponent X calls for: the
// fixed forms of X = -4 to 7 each have their own layouts, the exponent forms
// one set for two exponent digits and one for three.
constexpr int kFixedForms = kSignificantDigits - kSmallestFixedExponent;  // 12
constexpr int kForms = kFixedForms + 2;

// Per decimal exponent, "e-324" to "e+308": the exponent part as a word, the
// first character in the lowest byte (nothing in a fixed form), and in the
// highest byte the first of its form's rows in kLayouts (form × 8). The
// word is stored whole, its unused bytes and the highest one after the text.
struct ExponentTails {
  std::uint64_t words[kHighestExponent - kLowestExponent + 1];
};

constexpr ExponentTails make_exponent_tails() {
  ExponentTails tails{};
  for (int exponent = kLowestExponent; exponent <= kHighestExponent; ++exponent) {
    std::uint64_t word = 0;
    int form = exponent - kSmallestFixedExponent;
    if (form < 0 || form >= kFixedForms) {
      const int size = exponent < 0 ? -exponent : exponent;
      word = 'e' | std::uint64_t(exponent < 0 ? '-' : '+') << 8;
      int place = 2;
      if (size >= 100) word |= std::uint64_t('0' + size / 100) << (8 * place++);
      word |= std::uint64_t('0' + size / 10 % 10) << (8 * place++);
      word |= std::uint64_t('0' + size % 10) << (8 * place);
      form = size >= 100 ? kFixedForms + 1 : kFixedForms;
    }
    tails.words[exponent - kLowestExponent] = word | std::uint64_t(form * kSignificantDigits) << 56;
  }
  return tails;
}

constexpr ExponentTails kExponentTails = make_exponent_tails();
static_assert((kExponentTails.words[0] & 0xFFFFFFFFFFFFFFu) == 0x3432332D65u);  // "e-324"

// Where the pieces of a text go in the field, for one form and one count of
// digits shown (1 to 8): first the field's 16 bytes (blanks, the sign, and
// "0.000" before the digits of a fixed form below 1), for a positive and a
// negative value; then the digits word, the point, the digits word shifted
// right by `rest_shift` bits and the exponent word, each at its offset from
// the field's start. Stored in this order, each covers the unwanted bytes of
// the ones before; the text's last character is at offset 14. Every store
// ends within kFieldRoom: the shifted digits start at offset 16 at most (an
// integer of 8 digits), the exponent word at 15.
struct alignas(64) Layout {
  char fills[2][16];
  unsigned char digits_at;
  unsigned char point_at;
  unsigned char rest_at;
  unsigned char rest_shift;
  unsigned char tail_at;
};

struct Layouts {
  Layout rows[kForms * kSignificantDigits];
};

constexpr Layouts make_layouts() {
  Layouts layouts{};
  constexpr int end = static_cast<int>(kNumberWidth);
  for (int form = 0; form < kForms; ++form) {
    for (int shown = 1; shown <= kSignificantDigits; ++shown) {
      Layout& layout = layouts.rows[form * kSignificantDigits + shown - 1];
      const int exponent = form + kSmallestFixedExponent;
      int start;  // of the text
      int digits_at;
      if (form >= kFixedForms) {
        // d[.ddddddd]e±XX[X]: with one digit the exponent word covers the point.
        const int tail_length = form == kFixedForms ? 4 : 5;
        const int mantissa_length = shown == 1 ? 1 : shown + 1;
        start = digits_at = end - tail_length - mantissa_length;
        layout.point_at = static_cast<unsigned char>(digits_at + 1);
        layout.rest_at = static_cast<unsigned char>(digits_at + 2);
        layout.rest_shift = 8;
        layout.tail_at = static_cast<unsigned char>(digits_at + mantissa_length);
      } else if (exponent < 0) {
        // 0.000ddd: "0.000" is in the fill; the point and the shifted digits
        // repeat what is there.
        const int zeros = -exponent - 1;
        start = end - (2 + zeros + shown);
        digits_at = start + 2 + zeros;
        layout.point_at = static_cast<unsigned char>(start + 1);
        layout.rest_at = static_cast<unsigned char>(digits_at);
        layout.rest_shift = 0;
        layout.tail_at = static_cast<unsigned char>(end);
      } else {
        // d...d[.d...d]: the point and the digits after it are stored even
        // for an integer, where they fall after the field's end.
        const int integer_digits = exponent + 1;
        start = digits_at = end - (shown > integer_digits ? shown + 1 : integer_digits);
        layout.point_at = static_cast<unsigned char>(digits_at + integer_digits);
        layout.rest_at = static_cast<unsigned char>(digits_at + integer_digits + 1);
        layout.rest_shift = static_cast<unsigned char>((8 * integer_digits) & 63);
        layout.tail_at = static_cast<unsigned char>(end);
      }
      layout.digits_at = static_cast<unsigned char>(digits_at);
      for (int sign = 0; sign < 2; ++sign) {
        char* fill = layout.fills[sign];
        for (int i = 0; i < 16; ++i) fill[i] = ' ';
        // Even a text of 14 characters leaves a column before it.
        fill[start - 1] = sign == 0 ? ' ' : '-';
        for (int i = start; i < digits_at; ++i) fill[i] = i == start + 1 ? '.' : '0';
      }
    }
  }
  return layouts;
}

constexpr Layouts kLayouts = make_layouts();

constexpr bool stores_fit_the_room(const Layouts& layouts) {
  for (const Layout& layout : layouts.rows) {
    for (int at : {layout.digits_at, layout.rest_at, layout.tail_at}) {
      if (at + 8 > static_cast<int>(kFieldRoom)) return false;
    }
  }
  return true;
}
static_assert(stores_fit_the_room(kLayouts));

constexpr std::uint64_t kZeroDigits = 0x3030303030303030u;  // "00000000"

// Words of text are stored with store_word, the lowest byte first.

// The 8 digits d1...d8 of `value` (10^7 to 10^8 - 1) as the numbers 0 to 9
// in the bytes of one word, d1 in the lowest. Checked against the
// digit-by-digit split for every value of the range.
// - With Q_j = value / 10^(7 - j), the first j + 1 digits,
//   d_(j+1) = Q_j - 10 Q_(j-1).
// - So the word is W - 10 (W << 8) for W the sum of Q_j << 8j, both modulo
//   2^64: the terms overlap in W, but the difference is exact, and
//   Q_7 << 64 drops out.
// - The quotients are independent of each other, so the digits take one
//   division's time and a few steps, not three divisions in a row.
std::uint64_t eight_digit_values(std::uint32_t value) {
  using Word = std::uint64_t;
  const Word w = ((Word{value / 10000000u} + (Word{value / 1000000u} << 8)) +
                  ((Word{value / 100000u} << 16) + (Word{value / 10000u} << 24))) +
                 (((Word{value / 1000u} << 32) + (Word{value / 100u} << 40)) +
                  ((Word{value / 10u} << 48) + (Word{value} << 56)));
  return w - 10 * (w << 8);
}

// Writes `text` right-justified in the field, blanks before it.
void write_text(std::string_view text, char* field) {
  std::memset(field, ' ', kNumberWidth);
  std::memcpy(field + kNumberWidth - text.size(), text.data(), text.size());
}

// Writes the digits d1...d8 (the numbers 0 to 9 in one word, d1 lowest) with
// decimal exponent `exponent` as %g does, trailing zeros removed,
// right-justified in the field, by the layout of its form and length: a few
// whole-word stores and no branch. They run past the field's end into the
// room after it.
inline void write_digits(std::uint64_t values, int exponent, bool negative, char* field) {
  assert(exponent >= kLowestExponent && exponent <= kHighestExponent);
  assert((values & 0xFF) != 0);
  const std::uint64_t tail = kExponentTails.words[exponent - kLowestExponent];
  // The last digit shown is the highest nonzero byte; d1 never is 0.
  const auto shown_less_one = static_cast<unsigned>(std::bit_width(values | 1) - 1) / 8;
  const Layout& layout = kLayouts.rows[(tail >> 56) + shown_less_one];
  const std::uint64_t digits = values | kZeroDigits;
  std::memcpy(field, layout.fills[negative ? 1 : 0], 16);
  store_word(field + layout.digits_at, digits);
  field[layout.point_at] = '.';
  store_word(field + layout.rest_at, digits >> layout.rest_shift);
  store_word(field + layout.tail_at, tail);
}

// The scaled product for the normalized significand M (bit 63 set) of the
// table row `index`, and the decimal exponent X.
inline std::uint64_t scaled_top(std::uint64_t significand, std::uint64_t index, int& exponent) {
  const generated::DecimalScale& entry = generated::kDecimalScales[index];
  // Both scales are loaded with the threshold, and one chosen after the
  // comparison: a shorter chain than a load that waits for it.
  const std::uint64_t lower = entry.scales[0], upper = entry.scales[1];
  const bool up = significand >= entry.threshold;
  exponent = entry.exponent + (up ? 1 : 0);
  return multiply(significand, up ? upper : lower).high;
}

// Bits 32 and up of `top` are d's integer part; below them its fraction.
constexpr std::uint64_t kHalf = std::uint64_t{1} << 31;

// Whether the rounding of `top` is certain: not when the fraction is
// 1/2 - 2^-32 or 1/2.
inline bool rounding_is_certain(std::uint64_t top) { return static_cast<std::uint32_t>(top + kHalf + 1) > 1; }

// The rounded digits of a certain `top`, 10^8 taken as 10^7 of the next
// exponent.
inline std::uint32_t rounded_digits(std::uint64_t top, int& exponent) {
  const auto digits = static_cast<std::uint32_t>((top + kHalf) >> 32);
  assert(digits >= kSmallestEightDigits && digits <= kNineDigits);
  if (digits == kNineDigits) [[unlikely]] {
    ++exponent;
    return kSmallestEightDigits;
  }
  return digits;
}

constexpr std::uint64_t kLowestIndex = -generated::kLowestBiasedExponent;

// The table row and normalized significand of a normal value's bits.
inline std::uint64_t normal_index(std::uint64_t bits) { return (bits >> kFractionBits) + kLowestIndex; }
inline std::uint64_t normal_significand(std::uint64_t bits) { return (bits << 11) | (std::uint64_t{1} << 63); }

// The 8 significant digits and decimal exponent X of the positive finite
// value with these bits; false where their rounding is not certain.
// - The value is M × 2^(b - 1086), M in [2^63, 2^64) and b the biased
//   exponent.
// - The table entry for b gives X exactly (by one integer comparison of M)
//   and the scale S, 2^(96 + b - 1086) × 10^(7 - X) rounded to an integer,
//   so that M × S is the value's digits d in [10^7, 10^8) times 2^96.
// - S is within 1/2 of the exact scale, so M × S is within M / 2 < 2^63 of
//   d × 2^96: 2^-33 in d.
// - The top 64 bits of the product hold d's integer part and the first 32
//   bits of its fraction.
// - The rounding is certain unless those 32 bits lie next to one half
//   (exact halves among them): there it returns false.
// - Elsewhere the error cannot move the fraction across one half, and
//   moving it across an integer leaves the rounded digits as they are.
bool fast_digits(std::uint64_t bits, std::uint32_t& digits, int& exponent) {
  std::uint64_t index = normal_index(bits);
  std::uint64_t significand = normal_significand(bits);
  if (index == kLowestIndex) [[unlikely]] {
    // A subnormal (bits > 0 here): its leading one moved to bit 63.
    const int shift = std::countl_zero(bits);
    significand = bits << shift;
    index = kLowestIndex + 12 - static_cast<unsigned>(shift);
  }
  const std::uint64_t top = scaled_top(significand, index, exponent);
  if (!rounding_is_certain(top)) return false;
  digits = rounded_digits(top, exponent);
  return true;
}

// Kept out of format_number, whose fast path then needs no stack frame.
[[gnu::noinline]] void write_exactly(double value, char* field) {
  const bool negative = std::signbit(value);
  if (std::isnan(value)) return write_text(negative ? "-NAN" : "+NAN", field);
  if (std::isinf(value)) return write_text(negative ? "-INF" : "+INF", field);
  if (value == 0) return write_text(negative ? "-0" : "0", field);
  // The correctly rounded digits, as d.ddddddde±X.
  char scientific[32];
  char* end = write_scientific(scientific, scientific + sizeof scientific, std::fabs(value), kSignificantDigits - 1);
  // d1, then the 7 digits after the point (the word's eighth byte is 'e').
  std::uint64_t digits = static_cast<unsigned char>(scientific[0]);
  digits |= load_word(scientific + 2) << 8;
  const char* exponent_text = scientific + kSignificantDigits + 2;  // after "e"
  int exponent = 0;
  std::from_chars(exponent_text + (*exponent_text == '+' ? 1 : 0), end, exponent);
  write_digits(digits ^ kZeroDigits, exponent, negative, field);
}

}  // namespace

void format_number_exactly(double value, char* field) { write_exactly(value, field); }

void format_number(double value, char* field) {
  const std::uint64_t bits = bits_of(value);
  const std::uint64_t magnitude_bits = bits & ~kSignBit;
  std::uint32_t digits = 0;
  int exponent = 0;
  // Zeros, infinities and NaNs, and what the fast path is not sure of, take
  // the exact way.
  if (magnitude_bits - 1 >= kExponentMask - 1 || !fast_digits(magnitude_bits, digits, exponent)) [[unlikely]] {
    return write_exactly(value, field);
  }
  write_digits(eight_digit_values(digits), exponent, (bits & kSignBit) != 0, field);
}

void format_two_numbers(double first, double second, char* first_field, char* second_field) {
  const std::uint64_t bits[2] = {bits_of(first), bits_of(second)};
  constexpr std::uint64_t kSmallestNormal = kImplicitBit;
  constexpr std::uint64_t kNormalSpan = kExponentMask - kSmallestNormal;
  // Each step is taken for both numbers before the next, so that the two
  // chains of dependent steps run side by side. Zeros, subnormals,
  // infinities, NaNs and uncertain roundings leave it for single calls.
  const std::uint64_t magnitude[2] = {bits[0] & ~kSignBit, bits[1] & ~kSignBit};
  bool single = (magnitude[0] - kSmallestNormal >= kNormalSpan) | (magnitude[1] - kSmallestNormal >= kNormalSpan);
  int exponent[2];
  std::uint64_t top[2];
  if (!single) {
    top[0] = scaled_top(normal_significand(magnitude[0]), normal_index(magnitude[0]), exponent[0]);
    top[1] = scaled_top(normal_significand(magnitude[1]), normal_index(magnitude[1]), exponent[1]);
    single = !rounding_is_certain(top[0]) || !rounding_is_certain(top[1]);
  }
  if (single) [[unlikely]] {
    format_number(first, first_field);
    return format_number(second, second_field);
  }
  const std::uint64_t values[2] = {eight_digit_values(rounded_digits(top[0], exponent[0])),
                                   eight_digit_values(rounded_digits(top[1], exponent[1]))};
  write_digits(values[0], exponent[0], (bits[0] & kSignBit) != 0, first_field);
  write_digits(values[1], exponent[1], (bits[1] & kSignBit) != 0, second_field);
}

}  // namespace zabs
