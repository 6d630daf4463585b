// scan_number on arbitrary bytes: never reads past the text, ends the field
// where the field syntax says, and agrees with strtod on the value of every
// ordinary field; an overflow stop only where the 80-bit range is reached.
// scan_leading_fields on the same text reads what single scans read.
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "arithmetic.h"
#include "double_layout.h"
#include "numeric_field.h"
#include "fuzz_support.h"

using zabs_fuzz::require;

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// Where the field syntax ends a field that starts at `p` (after the white
// space), or npos when none starts there; `ordinary` is false for the words
// INF and NAN.
std::size_t reference_field_end(std::string_view text, std::size_t p, bool& ordinary) {
  ordinary = true;
  std::size_t q = p;
  if (q < text.size() && (text[q] == '+' || text[q] == '-')) {
    ++q;
    std::string_view word = text.substr(q, 3);
    if (word == "INF" || word == "NAN") {
      ordinary = false;
      return q + 3;
    }
  }
  std::size_t digits = 0;
  while (q < text.size() && digit(text[q])) ++q, ++digits;
  if (q < text.size() && text[q] == '.') {
    ++q;
    while (q < text.size() && digit(text[q])) ++q, ++digits;
  }
  if (digits == 0) return std::string_view::npos;
  if (q < text.size() && (text[q] == 'e' || text[q] == 'E')) {
    ++q;
    if (q < text.size() && (text[q] == '+' || text[q] == '-')) ++q;
    while (q < text.size() && digit(text[q])) ++q;
  }
  return q;
}

// The exponent part as written (0 when absent), saturated.
long long written_exponent(std::string_view field) {
  std::size_t e = field.find_first_of("eE");
  if (e == std::string_view::npos) return 0;
  std::string rest(field.substr(e + 1));
  errno = 0;
  long long value = std::strtoll(rest.c_str(), nullptr, 10);
  return value;
}

std::string bits_text(double value) { return std::to_string(zabs::bits_of(value)); }

// What a scan gives, as text: the extent and value bits, or the stop.
template <typename Scan>
std::string outcome(Scan scan) {
  zabs::ScannedNumber number = scan();
  if (!number.converted) return "none";
  if (zabs::is_fault(number.value)) return "stop";
  return std::to_string(number.begin) + " " + std::to_string(number.next) + " " + bits_text(number.value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the start; the text sits alone on the heap so
  // that any read past it is caught.
  std::size_t length = size - 1;
  std::unique_ptr<char[]> bytes(new char[length == 0 ? 1 : length]);
  std::memcpy(bytes.get(), data + 1, length);
  std::string_view text(bytes.get(), length);
  std::size_t position = length == 0 ? 0 : data[0] % (length + 1);

  std::size_t p = position;
  while (p < length && zabs::is_white_space(text[p])) ++p;
  bool ordinary = true;
  std::size_t expected_end = p < length ? reference_field_end(text, p, ordinary) : std::string_view::npos;

  // The padded scan must not be swayed by bytes after the terminator that
  // would continue a field.
  std::string padded(text);
  padded += (data[0] & 1) != 0 ? '\n' : '\0';
  const std::string filler = "9.9e+99999999999999";
  padded.append(filler, 0, zabs::PaddedLine::kPadding - 1);
  std::string_view padded_text(padded.data(), length);
  require(outcome([&] { return zabs::scan_padded_number(zabs::PaddedLine(padded_text), position); }) ==
              outcome([&] { return zabs::scan_number(text, position); }),
          "padded scan as the plain one", text);

  // The leading fields of the same text, 2 or 3 of them, as the single-field
  // scan reads them one after the other from the line's start.
  const int count = (data[0] & 2) != 0 ? 3 : 2;
  std::string leading;
  {
    double values[3] = {0, 0, 0};
    double* const targets[] = {&values[0], &values[1], &values[2]};
    bool blank_separated = false;
    const std::size_t end = zabs::scan_leading_fields(zabs::PaddedLine(padded_text), targets, count, blank_separated);
    leading = end == std::string_view::npos ? "none" : std::to_string(end) + (blank_separated ? " blanks" : " other");
    for (double value : values) leading += " " + bits_text(value);
  }
  std::string reference;
  {
    double values[3] = {0, 0, 0};
    std::size_t next = 0;
    bool blanks_only = true;
    bool converted = true;
    for (int i = 0; i < count && converted; ++i) {
      std::size_t q = next;
      for (; q < length && zabs::is_white_space(text[q]); ++q) blanks_only = blanks_only && text[q] == ' ';
      if (i > 0 && q == next) blanks_only = false;
      const zabs::ScannedNumber field = zabs::scan_number(text, q);
      converted = field.converted;
      if (converted) values[i] = field.value;
      next = field.next;
    }
    reference = !converted ? "none" : std::to_string(next) + (blanks_only ? " blanks" : " other");
    for (double value : values) reference += " " + bits_text(value);
  }
  require(leading == reference, "leading fields as single scans", text);

  const zabs::ScannedNumber number = zabs::scan_number(text, position);
  if (number.converted && zabs::is_fault(number.value)) {
    require(zabs::fault_code(number.value) == zabs::FloatingPointError::overflow, "only overflow stops a field");
    require(expected_end != std::string_view::npos && ordinary, "a stop needs a decimal field");
    std::string field(text.substr(p, expected_end - p));
    require(written_exponent(field) <= 4932, "no stop with an exponent part above 4932", field);
    long double wide = std::strtold(field.c_str(), nullptr);
    require(std::isinf(wide), "a stop only at the top of the extended range", field);
    return 0;
  }
  require(number.converted == (expected_end != std::string_view::npos), "converts where the syntax allows",
          text);
  if (!number.converted) return 0;
  require(number.begin == p && number.next == expected_end, "field extent", text);
  require(number.next <= length, "stays within the text");

  std::string field(text.substr(p, expected_end - p));
  if (!ordinary) {
    require(field.back() == 'F' ? std::isinf(number.value) : std::isnan(number.value), "special value", field);
    require(std::signbit(number.value) == (field[0] == '-'), "special value sign", field);
    return 0;
  }
  double expected = std::strtod(field.c_str(), nullptr);
  if (std::isinf(expected)) {
    require(std::fabs(number.value) == DBL_MAX, "beyond the range: the largest double", field);
    long double wide = std::strtold(field.c_str(), nullptr);
    require(!(written_exponent(field) <= 4932 && std::isinf(wide)), "missed overflow stop", field);
    expected = std::copysign(DBL_MAX, expected);
  }
  require(std::memcmp(&expected, &number.value, sizeof expected) == 0, "value as strtod reads it", field);
  return 0;
}
