#include "support/x87_reference.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "arithmetic.h"

namespace zabs_test::x87 {

using zabs::FloatingPointError;
using zabs::fault_value;
using zabs::is_fault;

static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the x87 extended format with a 64-bit significand");

namespace {

using Extended = long double;

// x87 control word: all six exceptions masked (bits 0-5), precision control
// 64-bit significand (bits 8-9 = 11), rounding to nearest (bits 10-11 = 00).
constexpr std::uint16_t kX87ControlWord = 0x037F;
// MXCSR: all exceptions masked, rounding to nearest, no flush-to-zero and no
// denormals-are-zero, flags cleared.
constexpr std::uint32_t kSseControl = 0x1F80;

// Rounds an extended value to double; a finite value beyond the double range
// is an overflow. Storing an infinity is not.
double store_as_double(Extended value) {
  double stored = static_cast<double>(value);
  return std::isinf(stored) && !std::isinf(value) ? fault_value(FloatingPointError::overflow) : stored;
}

// The square of a part in extended precision. A NaN part is its own square,
// so that its sign reaches the sum.
Extended square(double part) {
  Extended x = part;
  return std::isnan(part) ? x : x * x;
}

}  // namespace

void establish_settings() {
  std::uint16_t control = kX87ControlWord;
  std::uint32_t sse = kSseControl;
  asm volatile("fldcw %0" : : "m"(control));
  asm volatile("ldmxcsr %0" : : "m"(sse));
}

double magnitude(double real, double imag) {
  // Two NaN parts of different signs sum to the positive NaN, as the x87
  // adds quiet NaNs of equal significand.
  double sum = store_as_double(square(real) + square(imag));
  if (is_fault(sum)) return sum;
  if (std::signbit(sum) && sum != 0) return fault_value(FloatingPointError::domain);
  return static_cast<double>(std::sqrt(static_cast<Extended>(sum)));
}

// The operands are widened to extended before the sum, so that a signaling
// NaN is made quiet as it is loaded, whichever instructions the compiler
// chooses (an fadd from memory would prefer the quiet NaN of the two).
double add_step(double start, double step) {
  volatile Extended wide_step = step;
  volatile Extended wide_start = start;
  return store_as_double(wide_step + wide_start);
}

double square_root(double sum) { return static_cast<double>(std::sqrt(static_cast<Extended>(sum))); }

// The C library's strtold rounds correctly to the x87 format where this is
// built (glibc, on x86-64), and gives an infinity beyond its range.
bool reaches_extended_top(std::string_view decimal) {
  const std::string text(decimal);
  return std::isinf(std::strtold(text.c_str(), nullptr));
}

}  // namespace zabs_test::x87
