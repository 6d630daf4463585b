// Reading numbers: the numeric field of a data line and the numeric words of
// the command line. A field is optional white space, an optional sign, then
// either "INF"/"NAN" (capitals, only after a sign) or decimal digits with at
// most one point and an optional exponent whose letter and sign may dangle.
// Values are correctly rounded; beyond the double range a field reads as the
// largest finite double, below it as zero or a subnormal, and a field whose
// value reaches the top of the 80-bit range (with an exponent part of at most
// 4932) reads as the fault value of an overflow (arithmetic.h), which stops
// the run.
#pragma once

#include <cstddef>
#include <string_view>

#include "padded_line.h"

namespace zabs {

struct ScannedNumber {
  bool converted;     // false when no number starts at the position
  double value;       // the number, when converted
  std::size_t begin;  // the field's first character, after the white space
  std::size_t next;   // the first character after the field, when converted
};

// Scans the field at `position`, after any white space, in any text.
ScannedNumber scan_number(std::string_view text, std::size_t position);

// The same scan of a padded line, reading whole words; the bytes after its
// terminator never change the result.
ScannedNumber scan_padded_number(PaddedLine line, std::size_t position);

// Scans up to `count` fields from the start of a padded line into
// `*targets[i]`, stopping at the first that does not convert; fields not
// reached keep their values. Returns where the last field ends, and whether
// the fields were separated by blanks alone (at least one between two); npos
// when some field did not convert.
std::size_t scan_leading_fields(PaddedLine line, double* const* targets, int count,
                                bool& blank_separated);

// The number with which `word` begins; zero when none does, negative zero
// when the word begins with '-'.
double word_to_number(std::string_view word);

// True for the white space that separates fields: blank, tab, line feed,
// vertical tab, form feed and carriage return.
constexpr bool is_white_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace zabs
