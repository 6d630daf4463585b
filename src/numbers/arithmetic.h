// The two computations of a record, in 80-bit extended precision and rounded
// to double where the result is stored, and the floating-point faults that
// stop a run. The extended steps are computed exactly in integers
// (extended_precision.h), the same on every CPU, with no floating-point
// setting or trap. An operation that faults returns a fault value (below)
// in place of its result; the conversion of a line tests its results for
// one before anything of the line is written and turns it into a
// floating-point stop Status.
#pragma once

#include <cstdint>

#include "extended_precision.h"

namespace zabs {

// The faults that stop a run, numbered as the MS-DOS program's report
// numbered them.
enum class FloatingPointError {
  domain = 1,  // invalid operation
  overflow = 4,
};

// A fault value: a quiet NaN whose payload holds a mark (FA17) and the
// fault's code. No scan or operation yields that payload otherwise: the
// scanner's NaNs have an empty payload, and the operations keep the payload
// of a NaN operand, so a NaN of the data never gains the mark. The
// operations pass a fault value given to them on as their result, so that
// one test of a line's results finds the first fault of its steps. Either
// sign. It is quiet because a double may travel through the x87 registers
// (the 32-bit x86 calling convention returns doubles there), which keep a
// quiet NaN's bits but make a signalling one quiet.
constexpr std::uint64_t kFaultBits = 0x7FF8'FA17'0000'0000;
constexpr std::uint64_t kFaultCodeMask = 0xF;

inline double fault_value(FloatingPointError code) {
  return double_from_bits(kFaultBits | static_cast<std::uint64_t>(code));
}
inline bool is_fault(double value) { return (bits_of(value) & ~(kSignBit | kFaultCodeMask)) == kFaultBits; }
// REQUIRES: is_fault(value).
inline FloatingPointError fault_code(double value) {
  return static_cast<FloatingPointError>(bits_of(value) & kFaultCodeMask);
}

// sqrt(real² + imag²): squares and sum in extended precision, the sum rounded
// to double (overflow when it exceeds the double range), its extended square
// root rounded to double (a domain fault when the sum's sign bit is set,
// which only a NaN sum can have). A fault value among the parts is the
// result (the real part's first). The common case, parts from 2^-511 to
// 2^511 whose sum and root the quick checks settle, runs inline.
inline double magnitude(double real, double imag);

// The same computed the full way for every operand; magnitude's route for
// NaNs, infinities, parts out of that range and the sums whose rounding
// the top words of the squares leave open.
double magnitude_in_full(double real, double imag);

// step + start in extended precision, rounded to double; overflow when the
// sum exceeds the double range. A fault value among the operands is the
// result. The common case is settled by the double sum and its exact error.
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
    const double root_scale = double_from_bits(((larger >> 53) - 1053 + kExponentBias) << kFractionBits);
    // sum is normal: extended_square_root's own test of it is left out.
    double root;
    if (settled_square_root(bits_of(sum), root)) return root * root_scale;
    return extended_square_root_checked(sum) * root_scale;
  }
  return magnitude_in_full(real, imag);
}

}  // namespace zabs
