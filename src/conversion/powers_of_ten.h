// Powers of ten in 80-bit extended precision, each correctly rounded, for the
// fast paths of reading and printing numbers.
#pragma once

#include "platform/extended_arithmetic.h"

namespace zabs {

constexpr int kLowestTabulatedPower = -340;
constexpr int kHighestTabulatedPower = 340;

class ExtendedPowersOfTen {
 public:
  ExtendedPowersOfTen();
  // 10^k rounded to extended, for k from kLowestTabulatedPower to
  // kHighestTabulatedPower.
  Extended operator[](int k) const { return power_[k - kLowestTabulatedPower]; }

 private:
  Extended power_[kHighestTabulatedPower - kLowestTabulatedPower + 1];
};

// The table, made on first use.
inline const ExtendedPowersOfTen& extended_powers_of_ten() {
  static const ExtendedPowersOfTen table;
  return table;
}

}  // namespace zabs
