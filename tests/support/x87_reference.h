// The arithmetic of the program as it was computed on the x87 unit, kept
// as the reference that the integer arithmetic is compared with. Built only
// for x86-64 targets whose long double is the x87 extended format.
#pragma once

#include <string_view>

namespace zabs_test::x87 {

// Puts the x87 unit in 64-bit precision with rounding to nearest and the SSE
// unit in rounding to nearest without flush-to-zero, every exception masked.
void establish_settings();

// sqrt(real² + imag²) and step + start as the x87 computes them; a fault
// gives the fault value, as the program's magnitude and add_step do.
double magnitude(double real, double imag);
double add_step(double start, double step);

// The last step of magnitude: the extended square root of the stored sum,
// rounded to double.
double square_root(double sum);

// True when the decimal text (digits, an optional point, an optional
// exponent part) rounds to infinity in the extended format.
bool reaches_extended_top(std::string_view decimal);

}  // namespace zabs_test::x87
