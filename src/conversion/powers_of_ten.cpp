#include "conversion/powers_of_ten.h"

#include <charconv>

namespace zabs {

ExtendedPowersOfTen::ExtendedPowersOfTen() {
  for (int k = kLowestTabulatedPower; k <= kHighestTabulatedPower; ++k) {
    char text[8] = {'1', 'e'};
    char* end = std::to_chars(text + 2, text + sizeof text, k).ptr;
    std::from_chars(text, end, power_[k - kLowestTabulatedPower]);
  }
}

}  // namespace zabs
