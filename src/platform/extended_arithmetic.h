// The arithmetic settings of a run: 80-bit extended precision (64-bit
// significand) with rounding to nearest on the x87 unit, rounding to nearest
// without flush-to-zero on SSE, and every exception masked. Floating-point
// faults are detected by exact tests at the operations that can raise them,
// not by hardware traps, since library conversions raise flags legitimately.
#pragma once

#include <limits>

namespace zabs {

static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the x87 extended format with a 64-bit significand");

using Extended = long double;

// Puts the settings in force; called once at program start.
void establish_arithmetic_settings();

}  // namespace zabs
