#include "conversion/arithmetic.h"

#include <cmath>

#include "platform/extended_arithmetic.h"

namespace zabs {

namespace {

// Rounds an extended value to double; a finite value beyond the double range
// is an overflow. Storing an infinity is not.
double store_as_double(Extended value) {
  double stored = static_cast<double>(value);
  if (std::isinf(stored) && !std::isinf(value)) throw FloatingPointTrap{FloatingPointError::overflow};
  return stored;
}

// The square of a part in extended precision. A NaN part is its own square,
// so that its sign reaches the sum (the x87 product of a NaN with itself
// would clear the sign).
Extended square(double part) {
  Extended x = part;
  return std::isnan(part) ? x : x * x;
}

}  // namespace

const char* floating_point_error_word(FloatingPointError code) {
  switch (code) {
    case FloatingPointError::domain: return "Domain";
    case FloatingPointError::denormal: return "Denormal";
    case FloatingPointError::divide_by_zero: return "Divide by 0";
    case FloatingPointError::overflow: return "Overflow";
    case FloatingPointError::underflow: return "Underflow";
    case FloatingPointError::partial_loss_of_precision: return "Partial loss of precision";
    case FloatingPointError::stack_fault: return "Stack fault";
  }
  return "Domain";
}

double magnitude(double real, double imag) {
  // Two NaN parts of different signs sum to the positive NaN, as the x87
  // adds quiet NaNs of equal significand.
  double sum = store_as_double(square(real) + square(imag));
  // Only a NaN with its sign bit set can arrive here negative; -0 cannot
  // arise from a sum of squares but would be its own root.
  if (std::signbit(sum) && sum != 0) throw FloatingPointTrap{FloatingPointError::domain};
  return static_cast<double>(std::sqrt(static_cast<Extended>(sum)));
}

double add_step(double start, double step) {
  return store_as_double(static_cast<Extended>(step) + static_cast<Extended>(start));
}

}  // namespace zabs
