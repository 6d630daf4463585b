// The layout of a double, the IEEE 754 binary64 format that every platform
// zabs builds for uses: a sign bit, 11 exponent bits biased by 1023 and 52
// fraction bits below them, and the conversions between a double and its
// bits. The arithmetic, the scanner and the printer work on these bits.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

namespace zabs {

static_assert(std::numeric_limits<double>::is_iec559 && sizeof(double) == sizeof(std::uint64_t),
              "double must be IEEE 754 binary64");

constexpr int kFractionBits = 52;
constexpr int kExponentBias = 1023;
// Biased exponents of normal doubles run from 1 to 2046; 0 marks zeros and
// subnormals, 2047 infinities and NaNs.
constexpr int kLargestBiasedExponent = 2046;
constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;
constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << kFractionBits) - 1;
// All exponent bits: also the bits of +infinity.
constexpr std::uint64_t kExponentMask = std::uint64_t{0x7FF} << kFractionBits;
// The implicit leading bit of a normal significand: also the bits of the
// smallest normal double.
constexpr std::uint64_t kImplicitBit = std::uint64_t{1} << kFractionBits;

// By the compilers' __builtin_bit_cast, of which std::bit_cast is made
// (GCC 11, Clang 9 and later): Emscripten's libc++ has no std::bit_cast.
constexpr std::uint64_t bits_of(double value) { return __builtin_bit_cast(std::uint64_t, value); }
constexpr double double_from_bits(std::uint64_t bits) { return __builtin_bit_cast(double, bits); }

// The biased exponent field of a double's bits, 0 to 2047.
constexpr int biased_exponent(std::uint64_t bits) {
  return static_cast<int>((bits & kExponentMask) >> kFractionBits);
}

}  // namespace zabs
