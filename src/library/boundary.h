// The one rule for the doubles that a caller hands in: each is taken as the
// program could have read it. A NaN becomes the plain quiet NaN of its sign
// (the payload the scanner gives every NaN), so that no caller's NaN can be
// mistaken inside for a fault value or any other marker of the conversion's
// own; other values pass unchanged.
#pragma once

#include "double_layout.h"
#include "outcome.h"
#include "zabs/zabs.h"

namespace zabs::library {

inline double incoming(double value) {
  const std::uint64_t bits = bits_of(value);
  if ((bits & kExponentMask) != kExponentMask || (bits & kFractionMask) == 0) return value;
  return double_from_bits((bits & kSignBit) | kExponentMask | (std::uint64_t{1} << (kFractionBits - 1)));
}

// The caller's settings as the conversion's, their doubles taken in.
inline RunSettings run_settings(const zabs_settings& settings) {
  return RunSettings{settings.auto_abscissa != 0, incoming(settings.step), incoming(settings.start)};
}

}  // namespace zabs::library
