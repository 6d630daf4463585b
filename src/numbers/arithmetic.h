// The two computations of a record, in 80-bit extended precision and rounded
// to double where the result is stored, and the floating-point faults that
// stop a run. The extended steps are computed exactly in integers
// (extended_precision.h), the same on every CPU, with no floating-point
// setting or trap. An operation that faults throws FloatingPointTrap before
// anything of the failing line is written; the conversion turns it into a
// floating-point stop Status.
#pragma once

#include <cstdint>

#include "extended_precision.h"

namespace zabs {

enum class FloatingPointError {
  domain = 1,  // invalid operation
  denormal = 2,
  divide_by_zero = 3,
  overflow = 4,
  underflow = 5,
  partial_loss_of_precision = 6,
  stack_fault = 7,
};

struct FloatingPointTrap {
  FloatingPointError code;
};

// The word that the report names for `code`, such as "Overflow".
const char* floating_point_error_word(FloatingPointError code);

// sqrt(real² + imag²): squares and sum in extended precision, the sum rounded
// to double (overflow when it exceeds the double range), its extended square
// root rounded to double (a domain fault when the sum's sign bit is set,
// which only a NaN sum can have). The common case, parts from 2^-511 to
// 2^511 whose sum and root the quick checks settle, runs inline.
inline double magnitude(double real, double imag);

// The same computed the full way for every operand; magnitude's route for
// NaNs, infinities, parts out of that range and the sums whose rounding
// the top words of the squares leave open.
double magnitude_in_full(double real, double imag);

// step + start in extended precision, rounded to double; overflow when the
// sum exceeds the double range. The common case is settled by the double
// sum and its exact error.
double add_step(double start, double step);

// The same computed the full way for every operand.
double add_step_in_full(double start, double step);

inline double magnitude(double real, double imag) {
  const std::uint64_t real_part = magnitude_bits(real), imag_part = magnitude_bits(imag);
  const std::uint64_t larger = real_part > imag_part ? real_part : imag_part;
  const std::uint64_t smaller = real_part > imag_part ? imag_part : real_part;
  // One test sends zero, subnormal, small, huge, infinite and NaN larger
  // parts the full way.
  double sum;
  if ((larger >> 53) - kLowestSettledBiased < kSettledBiasedSpan && settled_sum_of_squares(larger, smaller, sum)) {
    // The sum is sum × 4^(biased - 1053), its root the root of sum times
    // 2^(biased - 1053), both roundings alike, as no root here is
    // subnormal: the root of sum (below 2^31.5) starts early, without
    // waiting for the scale.
    const double root_scale = double_from_bits(((larger >> 53) - 1053 + 1023) << 52);
    // sum is normal: extended_square_root's own test of it is left out.
    double root;
    if (settled_square_root(bits_of(sum), root)) return root * root_scale;
    return extended_square_root_checked(sum) * root_scale;
  }
  return magnitude_in_full(real, imag);
}

}  // namespace zabs
