// Printing numbers as the record columns show them: the "%15.8g" conversion
// (8 significant digits, correctly rounded with ties to even, fixed form for
// decimal exponents -4 to 7 and exponent form otherwise, trailing zeros
// removed), right-justified in 15 columns, with "+INF", "-INF", "+NAN" and
// "-NAN" for the special values. Every double fits the 15 columns.
#pragma once

#include <cstddef>

namespace zabs {

constexpr std::size_t kNumberWidth = 15;
// The room that printing needs from the field's start: the field, and bytes
// after it that it may overwrite with scratch (so that it stores whole words).
constexpr std::size_t kFieldRoom = kNumberWidth + 9;

// Writes the kNumberWidth characters of the field to `field`, which must have
// kFieldRoom bytes of room.
void format_number(double value, char* field);

// format_number of both values, with the steps of the two side by side,
// which is faster than two calls. The second field is written after the
// first, so it may start within the first one's room.
// REQUIRES: both fields have kFieldRoom bytes of room, and the second
// starts at least kNumberWidth bytes after the first.
void format_two_numbers(double first, double second, char* first_field, char* second_field);

// The same text by the exact decimal conversion of the standard library
// alone; format_number falls back to it where its fast path is not certain.
void format_number_exactly(double value, char* field);

}  // namespace zabs
