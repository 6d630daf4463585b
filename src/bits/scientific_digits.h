// The correctly rounded digits of a double in scientific form,
// d.ddde±X with `precision` digits after the point, as std::to_chars writes
// them. Where the standard library has no floating-point std::to_chars
// (Emscripten's libc++), C's printf writes the same text: Emscripten's C
// library (musl) expands the double exactly in big decimal arithmetic and
// rounds to nearest, ties to even, and nothing sets a locale, so the point
// is '.'.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdio>

namespace zabs {

// Returns the end of the text written from `first`.
// REQUIRES: value is finite and positive; 0 <= precision <= 17; last - first >= 32.
inline char* write_scientific(char* first, char* last, double value, int precision) {
#if defined(__EMSCRIPTEN__)
  const int count = std::snprintf(first, static_cast<std::size_t>(last - first), "%.*e", precision, value);
  return first + count;
#else
  return std::to_chars(first, last, value, std::chars_format::scientific, precision).ptr;
#endif
}

}  // namespace zabs
