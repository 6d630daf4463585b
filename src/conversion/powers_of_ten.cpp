#include "conversion/powers_of_ten.h"

#include <charconv>
#include <cstring>

#include "platform/extended_arithmetic.h"

namespace zabs {

namespace {
constexpr int kExtendedExponentBias = 16383;
constexpr int kExtendedFractionBits = 63;
}  // namespace

// The extended format holds a 64-bit significand with its top bit explicit,
// so a correctly rounded extended 10^k gives the table entry directly.
PowersOfTen::PowersOfTen() {
  for (int k = kLowestTabulatedPower; k <= kHighestTabulatedPower; ++k) {
    char text[8] = {'1', 'e'};
    char* end = std::to_chars(text + 2, text + sizeof text, k).ptr;
    Extended value = 0;
    std::from_chars(text, end, value);
    unsigned char bytes[sizeof(Extended)];
    std::memcpy(bytes, &value, sizeof bytes);
    BinaryPower& power = power_[k - kLowestTabulatedPower];
    std::memcpy(&power.significand, bytes, sizeof power.significand);
    int biased = (bytes[8] | (bytes[9] << 8)) & 0x7FFF;
    power.exponent = biased - kExtendedExponentBias - kExtendedFractionBits;
    rounded_[k - kLowestTabulatedPower] = static_cast<double>(value);
  }
}

}  // namespace zabs
