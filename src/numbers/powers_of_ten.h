// Powers of ten as 64-bit binary significands, each correctly rounded:
// 10^k is about significand × 2^exponent with the significand's top bit set.
// They serve the fast paths of reading and printing numbers, which multiply
// by them in 128-bit integers and check that the rounding is certain. The
// table is generated source (powers_of_ten_table.h), made by exact integer
// arithmetic; nothing is computed at start-up.
#pragma once

#include <cassert>
#include <cstdint>

#include "powers_of_ten_table.h"

namespace zabs {

constexpr int kLowestTabulatedPower = -340;
constexpr int kHighestTabulatedPower = 340;

static_assert(sizeof generated::kPowersOfTen / sizeof generated::kPowersOfTen[0] ==
              kHighestTabulatedPower - kLowestTabulatedPower + 1);

struct BinaryPower {
  std::uint64_t significand;  // in [2^63, 2^64)
  int exponent;
};

struct PowersOfTen {
  // 10^k, for k from kLowestTabulatedPower to kHighestTabulatedPower.
  BinaryPower operator[](int k) const {
    assert(k >= kLowestTabulatedPower && k <= kHighestTabulatedPower);
    const generated::PowerOfTen& power = generated::kPowersOfTen[k - kLowestTabulatedPower];
    return {power.significand, power.exponent};
  }
};

inline PowersOfTen powers_of_ten() { return {}; }

}  // namespace zabs
