// format_number on arbitrary 64-bit patterns: exactly 15 columns, the same
// text as printf's "%15.8g" and as the exact conversion for every finite
// value, the special words for the rest, and printing what it reads back
// gives the same text. With a second pattern, the two printed together as a
// record's columns give the texts of single calls.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "number_format.h"
#include "fuzz_support.h"

using zabs_fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < sizeof(double)) return 0;
  double value;
  std::memcpy(&value, data, sizeof value);
  char field[zabs::kFieldRoom] = {};
  zabs::format_number(value, field);
  std::string text(field, zabs::kNumberWidth);
  require(text.find('\0') == std::string::npos, "15 printed columns", text);
  if (size >= 2 * sizeof(double)) {
    double other;
    std::memcpy(&other, data + sizeof(double), sizeof other);
    char record[zabs::kNumberWidth + 1 + zabs::kFieldRoom] = {};
    zabs::format_two_numbers(value, other, record, record + zabs::kNumberWidth + 1);
    char single[zabs::kFieldRoom] = {};
    zabs::format_number(other, single);
    require(std::string(record, zabs::kNumberWidth) == text, "first of two as a single call", text);
    require(std::string(record + zabs::kNumberWidth + 1, zabs::kNumberWidth) == std::string(single, zabs::kNumberWidth),
            "second of two as a single call", text);
  }
  std::string_view shown = zabs_fuzz::field_text(text);
  require(!shown.empty(), "right-justified text", text);

  if (!std::isfinite(value)) {
    std::string expected = std::signbit(value) ? "-" : "+";
    expected += std::isinf(value) ? "INF" : "NAN";
    require(shown == expected, "special word", text);
    return 0;
  }
  char reference[64];
  std::snprintf(reference, sizeof reference, "%15.8g", value);
  require(text == reference, "same as printf %15.8g", text);
  char exact[zabs::kFieldRoom] = {};
  zabs::format_number_exactly(value, exact);
  require(text == std::string(exact, zabs::kNumberWidth), "same as the exact conversion", text);

  // Reading the text back and printing it again changes nothing.
  double again = std::strtod(std::string(shown).c_str(), nullptr);
  char second[zabs::kFieldRoom] = {};
  zabs::format_number(again, second);
  require(text == std::string(second, zabs::kNumberWidth), "print, read, print is stable", text);
  return 0;
}
