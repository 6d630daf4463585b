// Helpers shared by the unit tests.
#pragma once

#include <string>

#include "number_format.h"

namespace zabs {

// The number's record column, all kNumberWidth characters.
inline std::string column(double value) {
  char field[kFieldRoom];
  format_number(value, field);
  return std::string(field, kNumberWidth);
}

// The number as a record column shows it, without the leading blanks.
inline std::string printed(double value) {
  std::string text = column(value);
  return text.substr(text.find_first_not_of(' '));
}

}  // namespace zabs
