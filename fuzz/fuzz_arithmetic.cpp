// magnitude, add_step and the extended square root against the x87 unit's
// arithmetic, and against their own full ways, on arbitrary operands: the
// same bits or the same stop, always.
// The first byte shapes the two 64-bit patterns that follow, so that ties
// and overflow edges come up often: significands cut to a few bits, the
// second operand's exponent moved next to the first's, the first next to
// 2^512 or the largest double.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "arithmetic.h"
#include "extended_precision.h"
#include "fuzz_support.h"
#include "support/x87_reference.h"

using zabs_fuzz::require;

namespace {

// The result bits, or 1000 + the stop's code.
template <typename Operation>
std::uint64_t outcome(Operation operation) {
  const double result = operation();
  return zabs::is_fault(result) ? 1000 + static_cast<std::uint64_t>(zabs::fault_code(result)) : zabs::bits_of(result);
}

std::uint64_t shaped(std::uint64_t bits, std::uint8_t shape, std::uint64_t other) {
  constexpr std::uint64_t kExponent = std::uint64_t{0x7FF} << 52;
  // Keep only the top 1 to 64 significand bits (most values become short).
  if (shape & 1) bits &= ~((std::uint64_t{1} << ((shape >> 2) % 52)) - 1);
  // The exponent near the other operand's (or its double), within 64.
  if (shape & 2) {
    const std::uint64_t exponent = ((other & kExponent) >> 52) + (bits % 128) - 64;
    bits = (bits & ~kExponent) | ((exponent & 0x7FF) << 52);
  }
  return bits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 17) return 0;
  static const bool settled = (zabs_test::x87::establish_settings(), true);
  (void)settled;
  const std::uint8_t shape = data[0];
  std::uint64_t a_bits, b_bits;
  std::memcpy(&a_bits, data + 1, sizeof a_bits);
  std::memcpy(&b_bits, data + 9, sizeof b_bits);
  b_bits = shaped(b_bits, shape, a_bits);
  if (shape & 0x80) a_bits = (a_bits & 0x800FFFFFFFFFFFFF) | (((a_bits >> 52) & 1) != 0 ? 0x5FE0000000000000 : 0x7FE0000000000000);
  const double a = zabs::double_from_bits(a_bits), b = zabs::double_from_bits(b_bits);
  const std::string context = std::to_string(a_bits) + " " + std::to_string(b_bits);

  if (zabs::is_fault(a) || zabs::is_fault(b)) {
    // Not data (no scan yields one): the operations pass it on.
    const double fault = zabs::is_fault(a) ? a : b;
    require(zabs::bits_of(zabs::magnitude(a, b)) == zabs::bits_of(fault), "magnitude passes a fault on", context);
    require(zabs::bits_of(zabs::add_step(a, b)) == zabs::bits_of(fault), "add_step passes a fault on", context);
    return 0;
  }
  require(outcome([&] { return zabs::magnitude(a, b); }) == outcome([&] { return zabs_test::x87::magnitude(a, b); }),
          "magnitude as the x87 computes it", context);
  require(outcome([&] { return zabs::add_step(a, b); }) == outcome([&] { return zabs_test::x87::add_step(a, b); }),
          "add_step as the x87 computes it", context);
  // The quick ways against the full ways of the program itself.
  require(outcome([&] { return zabs::magnitude(a, b); }) == outcome([&] { return zabs::magnitude_in_full(a, b); }),
          "magnitude as its full way computes it", context);
  require(outcome([&] { return zabs::add_step(a, b); }) == outcome([&] { return zabs::add_step_in_full(a, b); }),
          "add_step as its full way computes it", context);
  const double root_argument = std::fabs(a);
  if (std::isfinite(root_argument) && root_argument != 0) {
    require(zabs::bits_of(zabs::extended_square_root(root_argument)) ==
                zabs::bits_of(zabs_test::x87::square_root(root_argument)),
            "square root as the x87 computes it", context);
  }
  return 0;
}
