// Powers of ten as 64-bit binary significands, each correctly rounded:
// 10^k is about significand × 2^exponent with the significand's top bit set.
// They serve the fast paths of reading and printing numbers, which multiply
// by them in 128-bit integers and check that the rounding is certain. The
// powers rounded to double help to find a value's decimal exponent.
#pragma once

#include <cstdint>

namespace zabs {

constexpr int kLowestTabulatedPower = -340;
constexpr int kHighestTabulatedPower = 340;

struct BinaryPower {
  std::uint64_t significand;  // in [2^63, 2^64)
  int exponent;
};

class PowersOfTen {
 public:
  PowersOfTen();
  // 10^k, for k from kLowestTabulatedPower to kHighestTabulatedPower.
  const BinaryPower& operator[](int k) const { return power_[k - kLowestTabulatedPower]; }
  // 10^k rounded to double (infinite or zero beyond the double range).
  double rounded(int k) const { return rounded_[k - kLowestTabulatedPower]; }

 private:
  BinaryPower power_[kHighestTabulatedPower - kLowestTabulatedPower + 1];
  double rounded_[kHighestTabulatedPower - kLowestTabulatedPower + 1];
};

// The table, made on first use.
inline const PowersOfTen& powers_of_ten() {
  static const PowersOfTen table;
  return table;
}

// The full 128-bit product of two 64-bit integers (a compiler-provided type
// on GCC and Clang for x86-64).
using Product = unsigned __int128;

inline Product multiply(std::uint64_t a, std::uint64_t b) { return static_cast<Product>(a) * b; }

}  // namespace zabs
