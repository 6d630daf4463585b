#include "arithmetic.h"

#include <cfloat>
#include <cstdint>

#include "extended_precision.h"

namespace zabs {

namespace {

constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 51;
// The NaN that an invalid operation of the extended unit delivers.
constexpr std::uint64_t kDefaultNan = 0xFFF8000000000000u;

bool is_nan(std::uint64_t bits) { return (bits & ~kSignBit) > kExponentMask; }
bool is_infinite(std::uint64_t bits) { return (bits & ~kSignBit) == kExponentMask; }

// The NaN that an extended operation on these operands, at least one a NaN,
// delivers, as a double: each NaN made quiet when loaded; of two, the one
// with the larger significand, and for equal significands the positive one
// unless both are negative.
std::uint64_t propagated_nan(std::uint64_t a, std::uint64_t b) {
  if (!is_nan(b)) return a | kQuietBit;
  if (!is_nan(a)) return b | kQuietBit;
  const std::uint64_t quiet_a = a | kQuietBit, quiet_b = b | kQuietBit;
  const std::uint64_t significand_a = quiet_a & ~kSignBit, significand_b = quiet_b & ~kSignBit;
  if (significand_a != significand_b) return significand_a > significand_b ? quiet_a : quiet_b;
  return quiet_a & quiet_b;
}

// A finite double as an extended value, exactly: its 53-bit significand
// moved to the top of 64 bits.
Extended widen(std::uint64_t bits) {
  const bool negative = (bits & kSignBit) != 0;
  if ((bits & ~kSignBit) == 0) return {negative, 0, 0};
  const Unpacked value = unpack(bits);
  return {negative, value.exponent - 11, value.significand << 11};
}

// step + start when a double sum settles it exactly, else false.
// - The double sum s is the exact sum x rounded once; TwoSum gives the exact
//   error e = x - s (doubles of at most 2^1000 cannot overflow in it).
// - Rounding x first to 64 bits changes the double only when that lands on a
//   midpoint of doubles next to s, so only when |e| >= ulp(s) (1/2 - 2^-12),
//   an ulp of 64 bits being ulp(s) / 2^11 in s's binade.
// - Below ulp(s) (1/2 - 2^-11) it cannot, and x rounds to s either way.
// - Excluded: s a power of two, where x may lie in the binade below with
//   finer midpoints, and s below 2^-958, where the double's precision
//   shrinks; there the full way decides.
bool settled_add(double start, double step, double& sum) {
  static_assert(FLT_EVAL_METHOD == 0, "double operations must round to double");
  // Magnitudes as magnitude_bits gives them: both parts at most 2^1000 in
  // size (a biased exponent to 2023), which also leaves out infinities and
  // NaNs.
  constexpr std::uint64_t kAboveHighest = std::uint64_t{1023 + 1001} << 53;
  constexpr std::uint64_t kLowest = std::uint64_t{65} << 53;
  const std::uint64_t start_size = magnitude_bits(start), step_size = magnitude_bits(step);
  if ((start_size > step_size ? start_size : step_size) >= kAboveHighest) return false;
  const double s = step + start;
  const double step_part = s - start;
  const double error = (start - (s - step_part)) + (step - step_part);
  const std::uint64_t s_size = magnitude_bits(s);
  if (s_size < kLowest || (s_size << 11) == 0) return false;
  // ulp(s) (1/2 - 2^-11) = 2^(biased - 1023 - 54) (2 - 2^-9): a normal double
  // (biased >= 65) whose field is s's less 54 and whose top 9 fraction bits
  // are set. |e| is below it when its bits are, as sizes of doubles order as
  // their bits do.
  constexpr std::uint64_t kExponentField = std::uint64_t{0x7FF} << 53;
  const std::uint64_t bound = (s_size & kExponentField) - (std::uint64_t{54} << 53) + (std::uint64_t{0x1FF} << 44);
  if (magnitude_bits(error) >= bound) return false;
  sum = s;
  return true;
}

double store_as_double(Extended value) {
  bool overflow = false;
  const double stored = round_to_double(value, overflow);
  return overflow ? fault_value(FloatingPointError::overflow) : stored;
}

}  // namespace

double magnitude_in_full(double real, double imag) {
  const std::uint64_t real_bits = bits_of(real), imag_bits = bits_of(imag);
  if ((real_bits & kExponentMask) == kExponentMask || (imag_bits & kExponentMask) == kExponentMask) {
    if (is_fault(real)) return real;
    if (is_fault(imag)) return imag;
    // A NaN square is the NaN itself, and the NaN sum's sign decides: the
    // root of a NaN with its sign bit set is an invalid operation. Without
    // a NaN, an infinite part makes the sum and its root +infinity.
    if (is_nan(real_bits) || is_nan(imag_bits)) {
      const std::uint64_t sum = propagated_nan(real_bits, imag_bits);
      if ((sum & kSignBit) != 0) return fault_value(FloatingPointError::domain);
      return double_from_bits(sum);
    }
    if (is_infinite(real_bits) || is_infinite(imag_bits)) return double_from_bits(kExponentMask);
  }
  // Finite parts: the squares are positive (or +0), so is the sum, and the
  // double it is stored as; +0 is its own root.
  const double sum = store_as_double(add(square(real_bits), square(imag_bits)));
  if (sum == 0 || is_fault(sum)) return sum == 0 ? 0.0 : sum;
  return extended_square_root(sum);
}

// Kept out of line: inline, it would cost the scan that calls it registers
// in every run, also without -a.
double add_step(double start, double step) {
  double sum;
  if (settled_add(start, step, sum)) return sum;
  return add_step_in_full(start, step);
}

double add_step_in_full(double start, double step) {
  const std::uint64_t start_bits = bits_of(start), step_bits = bits_of(step);
  if (is_fault(start)) return start;
  if (is_fault(step)) return step;
  if (is_nan(start_bits) || is_nan(step_bits)) return double_from_bits(propagated_nan(step_bits, start_bits));
  if (is_infinite(start_bits) || is_infinite(step_bits)) {
    // Infinities of opposite signs make an invalid operation, whose result
    // is the default NaN; otherwise the infinity stands.
    if (is_infinite(start_bits) && is_infinite(step_bits) && start_bits != step_bits) {
      return double_from_bits(kDefaultNan);
    }
    return is_infinite(start_bits) ? start : step;
  }
  return store_as_double(add(widen(step_bits), widen(start_bits)));
}

}  // namespace zabs
